/*
 * Backs the permissions page with values read live from the PermissionManager on each property
 * read, so nothing is cached here. Changes in either permission arrive as one `changed` signal,
 * after which QML reads the badges, help texts and button labels again. Showing the page or
 * pressing a button goes the other way, into the manager. The manager is held weakly: once it is
 * gone, texts are empty and actions do nothing.
 */
#include "Onboarding/PermissionsStepModel.h"

#include "OrvaneDesktopPermissions/PermissionWording.h"

namespace orvane {

using namespace Qt::StringLiterals;

QVariantMap badgeMap(const StatusBadge& badge)
{
    // The kind goes in as a plain int, so QML compares numbers and needs no registered enum type.
    return {{u"symbol"_s, badge.symbol}, {u"kind"_s, int(badge.kind)}, {u"label"_s, badge.label}};
}

PermissionsStepModel::PermissionsStepModel(PermissionManager& permissions, QObject* parent)
    : QObject(parent),
      m_permissions(&permissions)
{
    connect(&permissions, &PermissionManager::microphoneChanged, this, &PermissionsStepModel::changed);
    connect(&permissions, &PermissionManager::screenRecordingChanged, this, &PermissionsStepModel::changed);
}

// Any status but `granted` gives the waiting badge, so a refused permission and one not asked for
// look alike.
StatusBadge PermissionsStepModel::badge(PermissionManager::Status status)
{
    if (status == PermissionManager::Status::granted)
        return {u"checkmark"_s, StatusKind::done, tr("Gitt")};
    return {u"exclamationmark.circle"_s, StatusKind::waiting, tr("Mangler")};
}

QVariantMap PermissionsStepModel::microphoneBadge() const
{
    // Without a manager the status falls back to `notDetermined`, which shows as "Mangler".
    return badgeMap(badge(m_permissions ? m_permissions->microphone() : PermissionManager::Status::notDetermined));
}

QString PermissionsStepModel::microphoneHelp() const
{
    return m_permissions ? PermissionWording::microphoneHelp(m_permissions->microphoneProblem()) : QString();
}

QString PermissionsStepModel::microphoneAction() const
{
    return m_permissions ? PermissionWording::microphoneAction(m_permissions->microphone()) : QString();
}

QVariantMap PermissionsStepModel::screenBadge() const
{
    return badgeMap(badge(m_permissions ? m_permissions->screenRecording() : PermissionManager::Status::notDetermined));
}

QString PermissionsStepModel::screenHelp() const
{
    return m_permissions ? PermissionWording::screenHelp(m_permissions->screenRecordingProblem()) : QString();
}

QString PermissionsStepModel::screenAction() const
{
    return m_permissions ? PermissionWording::screenAction(m_permissions->screenRecording()) : QString();
}

void PermissionsStepModel::shown()
{
    if (m_permissions)
        m_permissions->refresh();
}

void PermissionsStepModel::microphoneActionTriggered()
{
    if (m_permissions)
        m_permissions->requestMicrophone();
}

void PermissionsStepModel::screenActionTriggered()
{
    if (m_permissions)
        m_permissions->requestScreenRecording();
}

} // namespace orvane
