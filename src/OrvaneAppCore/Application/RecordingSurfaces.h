#pragma once

#include <QObject>

#include <memory>

namespace orvane {

class AppServices;
class AppViewModel;
class FloatingPanel;
class MeetingPromptHandler;
class PermissionManager;
class PostStopState;
class RecordingCommands;
class RecordingPillState;
class ScreenCaptureAPI;
struct AppPlatform;

// The recording surfaces the application model composes over its services:
// the commands the views call, the post-stop state and the sidebar counts,
// the pill and the meeting prompts, with the floating panel and the screen
// capture check they share. Their observed fields stay the model's; they
// read and write them through it.
//
// Made by the model after its services, and gone before them. Main thread
// only.
class RecordingSurfaces : public QObject {
public:
    RecordingSurfaces(AppViewModel& model, AppServices& services, const AppPlatform& platform);
    ~RecordingSurfaces() override;

    RecordingCommands& commands() const { return *m_commands; }
    PostStopState& postStop() const { return *m_postStop; }
    RecordingPillState& pill() const { return *m_pill; }
    MeetingPromptHandler& meetingPrompts() const { return *m_meetingPrompts; }
    FloatingPanel& floatingPanel() const { return *m_floatingPanel; }
    PermissionManager& permissions() const { return *m_permissions; }

private:
    void makePostStop();
    void makeCommands();
    void makePill();
    void makeMeetingPrompts();
    void followSettings();

    AppViewModel& m_model;
    AppServices& m_services;
    std::unique_ptr<FloatingPanel> m_ownFloatingPanel;
    FloatingPanel* m_floatingPanel = nullptr;
    std::unique_ptr<ScreenCaptureAPI> m_ownScreenCapture;
    ScreenCaptureAPI* m_screenCapture = nullptr;
    std::unique_ptr<PermissionManager> m_permissions;
    std::unique_ptr<PostStopState> m_postStop;
    std::unique_ptr<RecordingCommands> m_commands;
    std::unique_ptr<RecordingPillState> m_pill;
    std::unique_ptr<MeetingPromptHandler> m_meetingPrompts;
};

} // namespace orvane
