// An indexed table of images. Index 0 always holds a BlankImage that the list owns; the images
// added after it are borrowed, or owned when the list was made to delete its images. UI thread
// only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "tesk/iimage.h"

namespace tesk {

class ImageList
{
  public:
    explicit ImageList(bool bDeleteImagesWhenDone);
    ~ImageList();
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    // Appends the image; returns its index.
    int AddImage(IImage* pImage);
    // The image at the index; null for an index outside the list.
    IImage* GetImage(int nIndex);
    int GetImageCount() const { return m_Images.Count(); }
    bool IsValidIndex(int nIndex) const { return m_Images.IsValidIndex(nIndex); }

  private:
    CUtlGrowArray<IImage*> m_Images;
    bool m_bDeleteImagesWhenDone;
};

} // namespace tesk
