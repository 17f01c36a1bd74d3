target_sources(OrvaneDesktopAudioCore PRIVATE
  AudioMixer.h AudioMixer.cpp)
