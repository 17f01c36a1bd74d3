orvane_add_test(OrvaneDesktopAudioCoreMixerTest
  SOURCES
    AudioMixerTest.cpp
  LIBS OrvaneDesktopAudioCore
  LABELS OrvaneDesktopAudioCore)
