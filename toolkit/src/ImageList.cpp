/*
 * Keeps images under integer indexes, with a blank image of its own at index 0, so the first image
 * a caller adds gets index 1.
 */
#include "toolkit/ImageList.h"

#include "toolkit/BlankImage.h"

namespace tesk {

ImageList::ImageList(bool bDeleteImagesWhenDone) : m_bDeleteImagesWhenDone(bDeleteImagesWhenDone)
{
    AddImage(new BlankImage());
}

ImageList::~ImageList()
{
    if (m_bDeleteImagesWhenDone)
        for (int i = 1; i < m_Images.Count(); ++i)
            delete m_Images[i];
    // The constructor made this one, so it is deleted whatever the flag says.
    delete m_Images[0];
}

int ImageList::AddImage(IImage* pImage)
{
    return m_Images.AddToTail(pImage);
}

IImage* ImageList::GetImage(int nIndex)
{
    return IsValidIndex(nIndex) ? m_Images[nIndex] : nullptr;
}

} // namespace tesk
