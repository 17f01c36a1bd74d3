#pragma once

#include <QMap>
#include <QString>

namespace orvane {

// The result of a recording command that reports instead of throwing.
struct RecordingActionOutcome {
    enum class Kind { ok, noop, refused, failed };

    Kind kind = Kind::ok;
    // For ok: state worth showing, values "true" or "false".
    QMap<QString, QString> details;
    // For noop, refused and failed: the reason word or the failure.
    QString reason;

    static RecordingActionOutcome ok(QMap<QString, QString> details = {}) { return {Kind::ok, std::move(details), {}}; }
    static RecordingActionOutcome noop(QString why) { return {Kind::noop, {}, std::move(why)}; }
    static RecordingActionOutcome refused(QString why) { return {Kind::refused, {}, std::move(why)}; }
    static RecordingActionOutcome failed(QString why) { return {Kind::failed, {}, std::move(why)}; }

    friend bool operator==(const RecordingActionOutcome&, const RecordingActionOutcome&) = default;
};

} // namespace orvane
