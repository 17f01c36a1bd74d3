target_sources(OrvaneDesktopAudioCore PRIVATE
  SoundServerError.h SoundServerError.cpp
  CoreAudioError.h CoreAudioError.cpp
  SoundServerConnection.h SoundServerConnection.cpp
  SoundServerSubscription.h SoundServerSubscription.cpp
  AudioInputDevice.h
  AudioInputDevices.h AudioInputDevices.cpp
  AudioDeviceListObserver.h AudioDeviceListObserver.cpp
  AudioRouteChange.h
  AudioRouteMonitor.h
  EngineConfigurationCenter.h EngineConfigurationCenter.cpp
  SoundServerRouteMonitor.h SoundServerRouteMonitor.cpp
  CaptureHealthLine.h CaptureHealthLine.cpp
  CaptureLogger.h
  CaptureStreamSupport.h CaptureStreamSupport.cpp
  EchoCanceller.h EchoCanceller.cpp
  MicrophoneCapture.h MicrophoneCapture.cpp
  SystemAudioTap.h SystemAudioTap.cpp
  KnownMeetingApp.h KnownMeetingApp.cpp
  MeetingDetection.h
  MeetingDetectorEvent.h
  MeetingPromptAcceptance.h
  MeetingPromptPolicy.h
  MeetingDetector.h MeetingDetector.cpp
  CaptureSession.h CaptureSession.cpp)
target_link_libraries(OrvaneDesktopAudioCore PUBLIC Qt6::Core)
