// PlaySound: WAV files found through the file system, played on one SDL audio device. Sounds
// are decoded once and kept; a new sound replaces whatever is still queued.
#include "corelib/utlbytestream.h"
#include "kelm0/dbg.h"
#include "surface.h"
#include "trovash/ifilesystem.h"

#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace tesk2 {

namespace {
struct LoadedSound
{
    SDL_AudioSpec m_Spec{};
    Uint8* m_pData = nullptr;
    Uint32 m_nBytes = 0;
};

struct SoundState
{
    std::unordered_map<std::string, LoadedSound> m_Sounds; // lower-case '/' names
    SDL_AudioDeviceID m_nDevice = 0;
    SDL_AudioSpec m_DeviceSpec{};
    bool m_bAudioTried = false;
};

SoundState& Sounds()
{
    static SoundState* s_pState = new SoundState();
    return *s_pState;
}

bool LoadSound(IKFileSystem* pFileSystem, const std::string& name, LoadedSound& out)
{
    CUtlByteStream buffer;
    if (!pFileSystem || !pFileSystem->ReadWholeFile(name.c_str(), nullptr, buffer))
        return false;
    SDL_RWops* pOps = SDL_RWFromConstMem(buffer.Base(), buffer.TellMaxPut());
    return pOps && SDL_LoadWAV_RW(pOps, 1, &out.m_Spec, &out.m_pData, &out.m_nBytes) != nullptr;
}
} // namespace

void CTeskSurface::PlaySound(const char* pszFileName)
{
    if (!pszFileName || !*pszFileName)
        return;
    std::string name(pszFileName);
    for (char& c : name)
        c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    SoundState& state = Sounds();
    auto it = state.m_Sounds.find(name);
    if (it == state.m_Sounds.end()) {
        LoadedSound sound;
        // The file system resolves the name ignoring case.
        if (!LoadSound(m_pHost ? m_pHost->GetFileSystem() : nullptr, name, sound))
            DevWarning("tesk2: cannot load sound %s\n", pszFileName);
        it = state.m_Sounds.emplace(name, sound).first;
    }
    const LoadedSound& sound = it->second;
    if (!sound.m_pData)
        return;
    if (!state.m_bAudioTried) {
        state.m_bAudioTried = true;
        if (SDL_WasInit(SDL_INIT_AUDIO) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
            state.m_nDevice =
                SDL_OpenAudioDevice(nullptr, 0, &sound.m_Spec, &state.m_DeviceSpec, 0);
        if (!state.m_nDevice)
            DevMsg("tesk2: no audio device: %s\n", SDL_GetError());
    }
    if (!state.m_nDevice)
        return;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, sound.m_Spec.format, sound.m_Spec.channels, sound.m_Spec.freq,
                          state.m_DeviceSpec.format, state.m_DeviceSpec.channels,
                          state.m_DeviceSpec.freq) < 0)
        return;
    SDL_ClearQueuedAudio(state.m_nDevice);
    if (cvt.needed) {
        std::vector<Uint8> data(static_cast<size_t>(sound.m_nBytes) * cvt.len_mult);
        memcpy(data.data(), sound.m_pData, sound.m_nBytes);
        cvt.buf = data.data();
        cvt.len = static_cast<int>(sound.m_nBytes);
        if (SDL_ConvertAudio(&cvt) == 0)
            SDL_QueueAudio(state.m_nDevice, data.data(), static_cast<Uint32>(cvt.len_cvt));
    } else
        SDL_QueueAudio(state.m_nDevice, sound.m_pData, sound.m_nBytes);
    SDL_PauseAudioDevice(state.m_nDevice, 0);
}

} // namespace tesk2
