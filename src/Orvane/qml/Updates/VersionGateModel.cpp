/*
 * Mirrors the blocked state of an application model's version gate into a property that QML can
 * bind to. setApp() moves the subscription from one gate to the next, and refresh() recomputes the
 * flag on each change the gate signals.
 */
#include "Updates/VersionGateModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneClient/Config/VersionGate.h"

namespace orvane {

VersionGateModel::VersionGateModel(QObject* parent) : QObject(parent) {}

VersionGateModel::~VersionGateModel() = default;

QObject* VersionGateModel::app() const
{
    return m_app.data();
}

void VersionGateModel::setApp(QObject* app)
{
    auto* model = qobject_cast<AppViewModel*>(app);
    if (model == m_app)
        return;
    // Without this the previous model's gate would go on triggering refresh().
    disconnect(m_gateConnection);
    m_app = model;
    if (model)
        m_gateConnection = connect(&model->versionGate(), &VersionGate::presentedStateChanged, this, &VersionGateModel::refresh);
    // Runs before appChanged, so a handler of that signal already reads the new model's blocked
    // value.
    refresh();
    Q_EMIT appChanged();
}

void VersionGateModel::refresh()
{
    const bool blocked = m_app && m_app->versionGate().presentedState().kind == VersionGate::State::Kind::blocked;
    if (blocked == m_blocked)
        return;
    m_blocked = blocked;
    Q_EMIT blockedChanged();
}

} // namespace orvane
