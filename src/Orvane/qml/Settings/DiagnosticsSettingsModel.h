#pragma once

#include "OrvaneAppCore/Stores/StoreListModel.h"
#include "OrvanePlatform/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvane {

class AppViewModel;

// One shown line of the application log; `number` tells apart lines that
// read the same.
struct LogLine {
    qint64 number = 0;
    QString text;

    friend bool operator==(const LogLine&, const LogLine&) = default;
};

struct LogLineRows {
    static qint64 key(const LogLine& line) { return line.number; }
    static constexpr std::array roles{
        StoreListRole<LogLine>{"text", [](const LogLine& l) { return QVariant(l.text); }},
    };
};
using LogLineList = StoreListModel<LogLine, LogLineRows>;

// The diagnostics tab: the newest lines of the application log, a copy of
// the whole log for a support request, the log file in the file manager,
// emptying the lines shown, and the version. A line the log adds shows at
// once; lines the log drops go from the top.
class DiagnosticsSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(QAbstractItemModel* lines READ lines CONSTANT)
    Q_PROPERTY(bool hasLines READ hasLines NOTIFY hasLinesChanged)
    Q_PROPERTY(bool logCopied READ logCopied NOTIFY logCopiedChanged)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY logCopiedChanged)
    Q_PROPERTY(QString version READ version CONSTANT)
    // Why the log did not show in a file manager; empty otherwise.
    Q_PROPERTY(QString revealFailure READ revealFailure NOTIFY revealFailureChanged)

public:
    static constexpr qsizetype shownLines = 500;
    static constexpr std::chrono::seconds copiedFor{2};

    using Clipboard = std::function<void(const QString&)>;

    // continuousClock times the "Kopiert" label; it must outlive the model.
    DiagnosticsSettingsModel(AppViewModel& app, Clock& continuousClock, QObject* parent = nullptr);
    ~DiagnosticsSettingsModel() override;

    QAbstractItemModel* lines() { return &m_lines; }
    const LogLineList& lineList() const { return m_lines; }
    bool hasLines() const { return m_lines.count() > 0; }
    bool logCopied() const { return m_logCopied; }
    QString copyLabel() const;
    static QString version();
    QString revealFailure() const { return m_revealFailure; }

    // The desktop's clipboard unless a test says otherwise.
    void setClipboard(Clipboard clipboard) { m_clipboard = std::move(clipboard); }

    // Puts the whole log (today's file, else the lines in memory) on the
    // clipboard; the label reads "Kopiert" for two seconds.
    Q_INVOKABLE void copyLog();
    Q_INVOKABLE void revealLogs();
    // Empties the lines shown; the file keeps them.
    Q_INVOKABLE void clear();

    // The rows after the log changed from `shown` to `now`: lines still
    // there keep their numbers, new ones take the next, at most the last
    // shownLines.
    static QList<LogLine> follow(const QList<LogLine>& shown, const QStringList& now, qint64& nextNumber);

Q_SIGNALS:
    void hasLinesChanged();
    void logCopiedChanged();
    void revealFailureChanged();

private:
    void setLogCopied(bool value);
    void logChanged();

    QPointer<AppViewModel> m_app;
    QString m_revealFailure;
    Clock& m_clock;
    LogLineList m_lines;
    qint64 m_nextNumber = 0;
    bool m_logCopied = false;
    std::vector<std::unique_ptr<Clock::Alarm>> m_resets;
    Clipboard m_clipboard;
};

} // namespace orvane
