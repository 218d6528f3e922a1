// The surface's PlaySound: WAV files found through the file system, played on one SDL audio device.
// Sounds are decoded once and kept; a new sound replaces whatever is still queued.
#include "sound.h"

#include "corelib/utlbytestream.h"
#include "kelm0/dbg.h"
#include "names.h"
#include "trovash/ifilesystem.h"

#include <cstring>
#include <vector>

namespace tesk2 {

namespace {
// Reads the whole file into memory and has SDL decode it into a buffer of its own, so the file's
// bytes can go when this returns.
bool LoadSound(IKFileSystem* pFileSystem, const std::string& name, CSoundPlayer::LoadedSound& out)
{
    CUtlByteStream buffer;
    if (!pFileSystem || !pFileSystem->ReadWholeFile(name.c_str(), nullptr, buffer))
        return false;
    SDL_RWops* pOps = SDL_RWFromConstMem(buffer.Base(), buffer.TellMaxPut());
    // The 1 makes SDL close pOps, also when decoding fails.
    return pOps && SDL_LoadWAV_RW(pOps, 1, &out.m_Spec, &out.m_pData, &out.m_nBytes) != nullptr;
}
} // namespace

void CSoundPlayer::Play(IKFileSystem* pFileSystem, const char* pszFileName)
{
    if (!pszFileName || !*pszFileName)
        return;
    const std::string name = FileNameKey(pszFileName);
    auto it = m_Sounds.find(name);
    if (it == m_Sounds.end()) {
        LoadedSound sound;
        // The file system resolves the name ignoring case.
        if (!LoadSound(pFileSystem, name, sound))
            DevWarning("tesk2: cannot load sound %s\n", pszFileName);
        // A failed load is kept too, with null data: later plays of that name stop below without
        // another read or warning.
        it = m_Sounds.emplace(name, sound).first;
    }
    const LoadedSound& sound = it->second;
    if (!sound.m_pData)
        return;
    // Tried once, for the first sound that has data; its format becomes the device's, and later
    // sounds are converted to it.
    if (!m_bAudioTried) {
        m_bAudioTried = true;
        if (SDL_WasInit(SDL_INIT_AUDIO) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
            m_nDevice = SDL_OpenAudioDevice(nullptr, 0, &sound.m_Spec, &m_DeviceSpec, 0);
        if (!m_nDevice)
            DevMsg("tesk2: no audio device: %s\n", SDL_GetError());
    }
    if (!m_nDevice)
        return;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, sound.m_Spec.format, sound.m_Spec.channels, sound.m_Spec.freq,
                          m_DeviceSpec.format, m_DeviceSpec.channels, m_DeviceSpec.freq) < 0)
        return;
    SDL_ClearQueuedAudio(m_nDevice);
    if (cvt.needed) {
        // SDL converts in place, so the buffer needs room for the largest step, len_mult times the
        // input. At an equal rate, 1000 bytes of 8-bit mono end as 4000 of 16-bit stereo, the size
        // in len_cvt.
        std::vector<Uint8> data(static_cast<size_t>(sound.m_nBytes) * cvt.len_mult);
        memcpy(data.data(), sound.m_pData, sound.m_nBytes);
        cvt.buf = data.data();
        cvt.len = static_cast<int>(sound.m_nBytes);
        if (SDL_ConvertAudio(&cvt) == 0)
            SDL_QueueAudio(m_nDevice, data.data(), static_cast<Uint32>(cvt.len_cvt));
    } else
        SDL_QueueAudio(m_nDevice, sound.m_pData, sound.m_nBytes);
    // SDL opens a device paused; without this the queue would never play.
    SDL_PauseAudioDevice(m_nDevice, 0);
}

} // namespace tesk2
