/*
 * Turns the state of the app's PermissionManager into flags and texts for QML. The permission
 * state is not cached: each getter asks the manager anew through permissions(), so forwarding the
 * manager's two signals as changed is enough to make bindings read again. Without a model, or
 * after it has been destroyed, the flags are false, the action and help texts are empty and the
 * buttons do nothing.
 */
#include "Tray/PermissionsBannerModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneDesktopPermissions/PermissionManager.h"
#include "OrvaneDesktopPermissions/PermissionWording.h"

namespace orvane {

using Status = PermissionManager::Status;

PermissionsBannerModel::PermissionsBannerModel(QObject* parent) : QObject(parent) {}

QObject* PermissionsBannerModel::app() const
{
    return m_app;
}

void PermissionsBannerModel::setApp(QObject* app)
{
    // An object of another type casts to null, so it clears the model just as null does.
    auto* model = qobject_cast<AppViewModel*>(app);
    if (model == m_app)
        return;
    // Dropped before m_app moves on, or the former app's manager would keep signalling here. On
    // the first call both handles are empty and disconnecting them does nothing.
    disconnect(m_microphone);
    disconnect(m_screen);
    m_app = model;
    if (PermissionManager* manager = permissions()) {
        m_microphone = connect(manager, &PermissionManager::microphoneChanged, this, &PermissionsBannerModel::changed);
        m_screen = connect(manager, &PermissionManager::screenRecordingChanged, this, &PermissionsBannerModel::changed);
    }
    Q_EMIT appChanged();
    // Emitted last, so that bindings which read again during the signal already reach the new
    // manager.
    Q_EMIT changed();
}

PermissionManager* PermissionsBannerModel::permissions() const
{
    return m_app ? &m_app->permissions() : nullptr;
}

bool PermissionsBannerModel::shown() const
{
    // With no manager the banner stays hidden, as there is no status to warn about.
    return permissions() && !permissions()->allGranted();
}

QString PermissionsBannerModel::text()
{
    return tr("Gi %1 tilgang før du starter opptak — ellers må du avbryte midt i møtet.").arg(OrvaneBrand::displayName());
}

bool PermissionsBannerModel::microphoneMissing() const
{
    return permissions() && permissions()->microphone() != Status::granted;
}

QString PermissionsBannerModel::microphoneAction() const
{
    return permissions() ? PermissionWording::microphoneAction(permissions()->microphone()) : QString();
}

QString PermissionsBannerModel::microphoneHelp() const
{
    return permissions() ? PermissionWording::microphoneHelp(permissions()->microphoneProblem()) : QString();
}

bool PermissionsBannerModel::screenMissing() const
{
    return permissions() && permissions()->screenRecording() != Status::granted;
}

QString PermissionsBannerModel::screenAction() const
{
    return permissions() ? PermissionWording::screenAction(permissions()->screenRecording()) : QString();
}

QString PermissionsBannerModel::screenHelp() const
{
    return permissions() ? PermissionWording::screenHelp(permissions()->screenRecordingProblem()) : QString();
}

void PermissionsBannerModel::microphoneActionTriggered()
{
    if (PermissionManager* manager = permissions())
        manager->requestMicrophone();
}

void PermissionsBannerModel::screenActionTriggered()
{
    // Nothing is updated here; the banner reads the status again when the manager signals a
    // change.
    if (PermissionManager* manager = permissions())
        manager->requestScreenRecording();
}

} // namespace orvane
