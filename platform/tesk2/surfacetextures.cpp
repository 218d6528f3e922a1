// The surface's textures: texture files decoded once and shared, procedural textures, their
// uploads to each render target and the glyph atlas pages' textures.
#include "corelib/strtools.h"
#include "corelib/utlbytestream.h"
#include "imagelib/imageloader.h"
#include "kelm0/dbg.h"
#include "kelm0/memalloc.h"
#include "names.h"
#include "surface.h"
#include "trovash/ifilesystem.h"

#include <cstdio>
#include <cstring>

namespace tesk2 {

namespace {
bool HasExtension(const char* pszName)
{
    const char* pDot = strrchr(pszName, '.');
    const char* pSlash = strrchr(pszName, '/');
    const char* pBack = strrchr(pszName, '\\');
    return pDot && (!pSlash || pDot > pSlash) && (!pBack || pDot > pBack);
}

// Destroys the SDL textures of the entries made for the renderer with that serial, and drops them.
template <typename Uploads> void DropUploads(Uploads& uploads, int nSerial)
{
    for (auto it = uploads.begin(); it != uploads.end();) {
        if (it->m_nSerial == nSerial) {
            SDL_DestroyTexture(it->m_pTexture);
            it = uploads.erase(it);
        } else
            ++it;
    }
}
} // namespace

std::shared_ptr<const TextureImage> CTeskSurface::LoadImageFile(const char* pszName)
{
    const std::string key = FileNameKey(pszName);
    auto it = m_FileCache.find(key);
    if (it != m_FileCache.end())
        return it->second;
    IKFileSystem* pFileSystem = m_pHost ? m_pHost->GetFileSystem() : nullptr;
    std::shared_ptr<TextureImage> pImage;
    std::string candidates[2];
    if (HasExtension(pszName))
        candidates[0] = pszName;
    else {
        candidates[0] = std::string(pszName) + ".png";
        candidates[1] = std::string(pszName) + ".tga";
    }
    for (const std::string& file : candidates) {
        if (file.empty() || !pFileSystem)
            continue;
        CUtlByteStream buffer;
        if (!pFileSystem->ReadWholeFile(file.c_str(), nullptr, buffer))
            continue;
        int w = 0, t = 0, nResult = 0;
        size_t nSize = static_cast<size_t>(buffer.TellMaxPut());
        const uint8_t* pData = static_cast<const uint8_t*>(buffer.Base());
        bool bTGA = file.size() > 4 && K_CompareNoCase(file.c_str() + file.size() - 4, ".tga") == 0;
        uint8_t* pPixels = bTGA ? DecodeTGAFromMemory(pData, nSize, &w, &t, &nResult)
                                : DecodePNGFromMemory(pData, nSize, &w, &t, &nResult);
        if (!pPixels) {
            DevWarning("tesk2: cannot decode texture %s (%d)\n", file.c_str(), nResult);
            continue;
        }
        pImage = std::make_shared<TextureImage>();
        pImage->m_nWide = w;
        pImage->m_nTall = t;
        pImage->m_Rgba.assign(pPixels, pPixels + static_cast<size_t>(w) * t * 4);
        g_pMemAlloc->Free(pPixels);
        break;
    }
    if (!pImage)
        DevWarning("tesk2: texture file %s not found\n", pszName);
    m_FileCache.emplace(key, pImage);
    return pImage;
}

CTeskSurface::Texture* CTeskSurface::LookupTexture(int nTextureId)
{
    if (nTextureId < 1 || nTextureId > static_cast<int>(m_Textures.size()))
        return nullptr;
    return m_Textures[nTextureId - 1].get();
}

// The texture's SDL texture for the current target, uploaded when its pixels changed.
SDL_Texture* CTeskSurface::GetSDLTexture(Texture& texture)
{
    if (!texture.m_pImage || texture.m_pImage->m_nWide <= 0 || texture.m_pImage->m_nTall <= 0)
        return nullptr;
    Texture::PerTarget* pUpload = nullptr;
    for (auto& upload : texture.m_Uploads)
        if (upload.m_nSerial == m_pTarget->GetSerial())
            pUpload = &upload;
    if (pUpload && pUpload->m_nVersion == texture.m_nVersion)
        return pUpload->m_pTexture;
    const TextureImage& image = *texture.m_pImage;
    if (pUpload) {
        int w = 0, h = 0;
        SDL_QueryTexture(pUpload->m_pTexture, nullptr, nullptr, &w, &h);
        if (w != image.m_nWide || h != image.m_nTall) {
            SDL_DestroyTexture(pUpload->m_pTexture);
            pUpload->m_pTexture = nullptr;
        }
    } else {
        texture.m_Uploads.push_back({m_pTarget->GetSerial(), nullptr, -1});
        pUpload = &texture.m_Uploads.back();
    }
    if (!pUpload->m_pTexture) {
        pUpload->m_pTexture =
            SDL_CreateTexture(m_pTarget->GetRenderer(), SDL_PIXELFORMAT_ABGR8888,
                              SDL_TEXTUREACCESS_STATIC, image.m_nWide, image.m_nTall);
        if (!pUpload->m_pTexture)
            return nullptr;
        SDL_SetTextureBlendMode(pUpload->m_pTexture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(pUpload->m_pTexture,
                                texture.m_bFiltered ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    }
    // ABGR8888 as a packed 32-bit value is the byte order R, G, B, A on little-endian machines.
    SDL_UpdateTexture(pUpload->m_pTexture, nullptr, image.m_Rgba.data(), image.m_nWide * 4);
    pUpload->m_nVersion = texture.m_nVersion;
    return pUpload->m_pTexture;
}

SDL_Texture* CTeskSurface::GetPageTexture(int nPage)
{
    if (nPage >= static_cast<int>(m_PageTextures.size()))
        m_PageTextures.resize(nPage + 1);
    const AtlasPage& page = m_Fonts.GetPage(nPage);
    PageTexture* pEntry = nullptr;
    for (auto& entry : m_PageTextures[nPage])
        if (entry.m_nSerial == m_pTarget->GetSerial())
            pEntry = &entry;
    if (!pEntry) {
        m_PageTextures[nPage].push_back({m_pTarget->GetSerial(), nullptr, -1, 0});
        pEntry = &m_PageTextures[nPage].back();
    }
    // A page that grew taller needs a texture of its new size.
    if (pEntry->m_pTexture && pEntry->m_nTall != page.m_pSurface->h) {
        SDL_DestroyTexture(pEntry->m_pTexture);
        pEntry->m_pTexture = nullptr;
    }
    if (!pEntry->m_pTexture) {
        pEntry->m_pTexture =
            SDL_CreateTexture(m_pTarget->GetRenderer(), SDL_PIXELFORMAT_ARGB8888,
                              SDL_TEXTUREACCESS_STATIC, page.m_pSurface->w, page.m_pSurface->h);
        pEntry->m_nTall = page.m_pSurface->h;
        pEntry->m_nVersion = -1;
        if (pEntry->m_pTexture)
            SDL_SetTextureBlendMode(pEntry->m_pTexture, SDL_BLENDMODE_BLEND);
    }
    if (pEntry->m_pTexture && pEntry->m_nVersion != page.m_nVersion) {
        SDL_UpdateTexture(pEntry->m_pTexture, nullptr, page.m_pSurface->pixels,
                          page.m_pSurface->pitch);
        pEntry->m_nVersion = page.m_nVersion;
    }
    return pEntry->m_pTexture;
}

void CTeskSurface::ReleaseRendererTextures(int nSerial)
{
    for (auto& pTexture : m_Textures)
        if (pTexture)
            DropUploads(pTexture->m_Uploads, nSerial);
    for (auto& entries : m_PageTextures)
        DropUploads(entries, nSerial);
}

int CTeskSurface::CreateTexture(bool)
{
    auto pTexture = std::make_unique<Texture>();
    if (!m_FreeTextureIds.empty()) {
        const int nId = m_FreeTextureIds.back().m_nId;
        // A panel may still draw the id it drew: the id's new texture counts as shown then.
        pTexture->m_bIdDrawn = m_FreeTextureIds.back().m_bDrawn;
        m_FreeTextureIds.pop_back();
        m_Textures[nId - 1] = std::move(pTexture);
        return nId;
    }
    m_Textures.push_back(std::move(pTexture));
    return static_cast<int>(m_Textures.size());
}

void CTeskSurface::DestroyTexture(int nTextureId)
{
    Texture* pTexture = LookupTexture(nTextureId);
    if (!pTexture)
        return;
    for (auto& upload : pTexture->m_Uploads)
        SDL_DestroyTexture(upload.m_pTexture);
    ForgetTextureName(*pTexture, nTextureId);
    if (m_nBoundTexture == nTextureId)
        m_nBoundTexture = 0;
    const bool bDrawn = pTexture->m_bDrawn;
    m_Textures[nTextureId - 1].reset();
    m_FreeTextureIds.push_back({nTextureId, bDrawn});
}

void CTeskSurface::ForgetTextureName(const Texture& texture, int nTextureId)
{
    auto it = m_TextureByName.find(texture.m_Key);
    if (it != m_TextureByName.end() && it->second == nTextureId)
        m_TextureByName.erase(it);
}

int CTeskSurface::FindTexture(const char* pszFileName)
{
    if (!pszFileName || !*pszFileName)
        return -1;
    const CFoldedName key(pszFileName, true);
    auto it = m_TextureByName.find(key.View());
    return it == m_TextureByName.end() ? -1 : it->second;
}

void CTeskSurface::SetTextureFile(int nTextureId, const char* pszFileName, int nFilter,
                                  bool bForceReload)
{
    Texture* pTexture = LookupTexture(nTextureId);
    if (!pTexture || !pszFileName)
        return;
    pTexture->m_bFiltered = nFilter != 0;
    for (auto& upload : pTexture->m_Uploads)
        SDL_SetTextureScaleMode(upload.m_pTexture,
                                pTexture->m_bFiltered ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    std::string key = FileNameKey(pszFileName);
    if (!bForceReload && pTexture->m_pImage && pTexture->m_Key == key)
        return;
    static const auto s_pEmpty = std::make_shared<const TextureImage>();
    // The same file again (every panel sets its corner textures when it is made): its pixels
    // come from the file cache, so a reload finds what the texture shows.
    if (pTexture->m_Name == pszFileName) {
        const auto it = m_FileCache.find(key);
        if (it != m_FileCache.end() && pTexture->m_pImage == (it->second ? it->second : s_pEmpty))
            return;
    }
    ForgetTextureName(*pTexture, nTextureId);
    pTexture->m_Name = pszFileName;
    pTexture->m_Key = std::move(key);
    // The name is remembered even when the file cannot be read, so FindTexture finds the
    // (empty) texture and callers do not create a new one for each attempt.
    m_TextureByName.emplace(pTexture->m_Key, nTextureId);
    std::shared_ptr<const TextureImage> pImage = LoadImageFile(pszFileName);
    if (!pImage)
        pImage = s_pEmpty;
    // A reload that finds the pixels the texture already shows changes no picture: every panel
    // reloads its corner textures when it is made, and that must not repaint every window.
    if (pTexture->m_pImage == pImage)
        return;
    pTexture->m_pImage = std::move(pImage);
    ++pTexture->m_nVersion;
    InvalidateIfShown(*pTexture);
}

// A texture no window has drawn yet (the images a new window loads while it is made) changes
// no picture.
void CTeskSurface::InvalidateIfShown(const Texture& texture)
{
    if (texture.m_bDrawn || texture.m_bIdDrawn)
        InvalidateAll(); // any window may show the texture
}

bool CTeskSurface::IsTextureFiltered(int nTextureId)
{
    const Texture* pTexture = LookupTexture(nTextureId);
    return pTexture && pTexture->m_bFiltered;
}

bool CTeskSurface::GetTextureFile(int nTextureId, char* pszBuffer, int nBufferSize)
{
    Texture* pTexture = LookupTexture(nTextureId);
    if (!pTexture || pTexture->m_Name.empty() || !pszBuffer || nBufferSize <= 0)
        return false;
    snprintf(pszBuffer, static_cast<size_t>(nBufferSize), "%s", pTexture->m_Name.c_str());
    return true;
}

void CTeskSurface::GetTextureSize(int nTextureId, int& nWide, int& nTall)
{
    Texture* pTexture = LookupTexture(nTextureId);
    nWide = nTall = 0;
    if (pTexture && pTexture->m_pImage) {
        nWide = pTexture->m_pImage->m_nWide;
        nTall = pTexture->m_pImage->m_nTall;
    }
}

void CTeskSurface::SetTextureRGBA(int nTextureId, const unsigned char* pPixels, int nWide,
                                  int nTall)
{
    Texture* pTexture = LookupTexture(nTextureId);
    if (!pTexture || !pPixels || nWide <= 0 || nTall <= 0 || nWide > 16384 || nTall > 16384)
        return;
    auto pImage = std::make_shared<TextureImage>();
    pImage->m_nWide = nWide;
    pImage->m_nTall = nTall;
    size_t nBytes = static_cast<size_t>(nWide) * static_cast<size_t>(nTall) * 4;
    pImage->m_Rgba.resize(nBytes);
    // The caller's bytes are B, G, R, A; the texture keeps R, G, B, A.
    for (size_t i = 0; i < nBytes; i += 4) {
        pImage->m_Rgba[i + 0] = pPixels[i + 2];
        pImage->m_Rgba[i + 1] = pPixels[i + 1];
        pImage->m_Rgba[i + 2] = pPixels[i + 0];
        pImage->m_Rgba[i + 3] = pPixels[i + 3];
    }
    pTexture->m_pImage = std::move(pImage);
    ++pTexture->m_nVersion;
    InvalidateIfShown(*pTexture);
}

} // namespace tesk2
