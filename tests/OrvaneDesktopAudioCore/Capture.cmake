add_library(OrvaneDesktopAudioCoreTestTools STATIC SoundServerTestTools.h SoundServerTestTools.cpp)
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
target_link_libraries(OrvaneDesktopAudioCoreTestTools PUBLIC Qt6::Core PRIVATE PkgConfig::PULSE_SIMPLE)
orvane_warnings(OrvaneDesktopAudioCoreTestTools)

orvane_add_test(OrvaneDesktopAudioCoreDevicesTest
  SOURCES
    AudioInputDevicesTest.cpp
    SoundServerRouteMonitorTest.cpp
  LIBS OrvaneDesktopAudioCore OrvaneDesktopAudioCoreTestTools
  LABELS OrvaneDesktopAudioCore
  RESOURCE_LOCK sound-server)

orvane_add_test(OrvaneDesktopAudioCoreMicrophoneTest
  SOURCES
    MicrophoneCaptureTest.cpp
  LIBS OrvaneDesktopAudioCore OrvaneDesktopAudioCoreTestTools
  LABELS OrvaneDesktopAudioCore
  RESOURCE_LOCK sound-server
  TIMEOUT 300)

orvane_add_test(OrvaneDesktopAudioCoreSystemAudioTest
  SOURCES
    SystemAudioTapTest.cpp
  LIBS OrvaneDesktopAudioCore OrvaneDesktopAudioCoreTestTools
  LABELS OrvaneDesktopAudioCore
  RESOURCE_LOCK sound-server)

orvane_add_test(OrvaneDesktopAudioCoreMeetingDetectorTest
  SOURCES
    MeetingDetectorTest.cpp
  LIBS OrvaneDesktopAudioCore OrvaneDesktopAudioCoreTestTools
  LABELS OrvaneDesktopAudioCore
  RESOURCE_LOCK sound-server)

orvane_add_test(OrvaneDesktopAudioCoreCaptureSessionTest
  SOURCES
    CaptureSessionTest.cpp
  LIBS OrvaneDesktopAudioCore OrvaneDesktopAudioCoreTestTools
  LABELS OrvaneDesktopAudioCore
  RESOURCE_LOCK sound-server
  TIMEOUT 300)
