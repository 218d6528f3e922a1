// The player behind the surface's PlaySound: WAV files found through the file system, played on
// one SDL audio device opened on first use. Sounds are decoded once and kept for the player's
// life. Frame-loop thread only.
#pragma once

#include <SDL2/SDL.h>
#include <string>
#include <unordered_map>

class IKFileSystem;

namespace tesk2 {

class CSoundPlayer
{
  public:
    // Plays the named file ('\\' or '/' separators, any case); a new sound replaces whatever is
    // still queued. A missing file or audio device plays nothing.
    void Play(IKFileSystem* pFileSystem, const char* pszFileName);

    struct LoadedSound
    {
        SDL_AudioSpec m_Spec{};
        Uint8* m_pData = nullptr;
        Uint32 m_nBytes = 0;
    };

  private:
    std::unordered_map<std::string, LoadedSound> m_Sounds; // lower-case '/' names
    SDL_AudioDeviceID m_nDevice = 0;
    SDL_AudioSpec m_DeviceSpec{};
    bool m_bAudioTried = false;
};

} // namespace tesk2
