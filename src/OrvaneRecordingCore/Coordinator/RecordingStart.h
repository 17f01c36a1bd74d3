#pragma once

#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace orvane {

struct PreparedCapture;
class RecordingCoordinator;

// The start of a live recording, step by step in the order they must come:
// the recording's state, its socket and chunk sender, the token and the
// connection, the join, the capture and its loops. Part of the recording
// coordinator, which owns it and lets it reach the recording's state. Main
// thread only.
class RecordingStart {
public:
    explicit RecordingStart(RecordingCoordinator& recording) : m_recording(recording) {}
    RecordingStart(const RecordingStart&) = delete;
    RecordingStart& operator=(const RecordingStart&) = delete;

    QCoro::Task<void> run(QString sessionID, QString inputID, double elapsedOffset);

private:
    void throwIfOperationInFlight() const;
    void beginRecordingState(const QString& sessionID, const QString& inputID, double elapsedOffset);
    std::shared_ptr<OrvaneSocket> makeRecordingSocket(const Configuration& configuration);
    static QCoro::Task<QString> socketToken(QPointer<RecordingCoordinator> self, std::optional<QString> refused);
    // The segment the recording's first chunk goes into.
    std::int64_t openChunkSender(const QString& inputID);
    void connectRecordingSocket(const Configuration& configuration, const std::shared_ptr<OrvaneSocket>& socket,
                                const QString& token);
    // Logs why the capture did not start and hands the failure back, so the
    // caller can tear down before rethrowing it.
    std::exception_ptr tryStartCapture(const PreparedCapture& prepared, const QString& micName);
    // Runs `call` on the coordinator's thread if the coordinator still exists then.
    template <typename Call>
    static void callOnHome(QObject* home, QPointer<RecordingCoordinator> self, Qt::ConnectionType type, Call call);

    RecordingCoordinator& m_recording;
};

} // namespace orvane
