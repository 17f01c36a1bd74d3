/*
 * Feeds the log view from the application log and carries out its copy, reveal and clear actions.
 * The logger's linesChanged runs logChanged, where follow works out which rows stay, and m_lines
 * takes the result; clear only empties the logger and touches no row itself. The label reset and
 * the reveal answer arrive through callbacks, so both hold a guarded pointer to the model.
 */
#include "Settings/DiagnosticsSettingsModel.h"
#include "Settings/StorageSettingsModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneClient/Config/AppVersion.h"

#include <QClipboard>
#include <QGuiApplication>

namespace orvane {

using namespace Qt::StringLiterals;

DiagnosticsSettingsModel::DiagnosticsSettingsModel(AppViewModel& app, Clock& continuousClock, QObject* parent)
    : QObject(parent),
      m_app(&app),
      m_clock(continuousClock),
      m_clipboard([](const QString& text) {
          if (QClipboard* clipboard = QGuiApplication::clipboard()) {
              clipboard->clear();
              clipboard->setText(text);
          }
      })
{
    connect(&m_lines, &StoreListModelBase::countChanged, this, &DiagnosticsSettingsModel::hasLinesChanged);
    connect(&app.logger(), &AppLogger::linesChanged, this, &DiagnosticsSettingsModel::logChanged);
    // Fills the rows with what the log already holds, since the signal tells only of later
    // changes.
    logChanged();
}

DiagnosticsSettingsModel::~DiagnosticsSettingsModel() = default;

QString DiagnosticsSettingsModel::copyLabel() const
{
    return m_logCopied ? u"Kopiert"_s : u"Kopier"_s;
}

QString DiagnosticsSettingsModel::version()
{
    return AppVersion::fullVersion();
}

void DiagnosticsSettingsModel::copyLog()
{
    if (!m_app)
        return;
    if (m_clipboard)
        m_clipboard(m_app->logger().exportText());
    setLogCopied(true);
    // Each copy resets the label on its own: a second copy within the two
    // seconds goes back with the first one's reset.
    const QPointer<DiagnosticsSettingsModel> self(this);
    // With copies at 0 s and 1.5 s the label goes back at 2 s; the alarm at 3.5 s finds the flag
    // false already, so setLogCopied emits nothing.
    m_resets.push_back(m_clock.arm(m_clock.now() + copiedFor, [self] {
        if (self)
            self->setLogCopied(false);
    }));
}

void DiagnosticsSettingsModel::revealLogs()
{
    if (!m_app)
        return;
    // A success leaves the text alone, so the old failure has to go before the new attempt.
    if (!m_revealFailure.isEmpty()) {
        m_revealFailure.clear();
        Q_EMIT revealFailureChanged();
    }
    const QPointer<DiagnosticsSettingsModel> self(this);
    const QString folder = m_app->logger().diskLogDirectoryURL().value_or(QUrl()).toLocalFile();
    m_app->revealLogsInFinder([self, folder](bool shown) {
        if (!self || shown)
            return;
        self->m_revealFailure = StorageSettingsModel::revealFailureText(folder);
        Q_EMIT self->revealFailureChanged();
    });
}

void DiagnosticsSettingsModel::clear()
{
    if (m_app)
        m_app->logger().clear();
}

void DiagnosticsSettingsModel::setLogCopied(bool value)
{
    if (value == m_logCopied)
        return;
    m_logCopied = value;
    Q_EMIT logCopiedChanged();
}

void DiagnosticsSettingsModel::logChanged()
{
    if (m_app)
        m_lines.replace(follow(m_lines.items(), m_app->logger().lines(), m_nextNumber));
}

// Rows are matched by text. Shown a, b, c with numbers 0 to 2 and a log of b, c, d: the tail a, b,
// c fails, b, c fits, so two rows stay and d becomes number 3. Without an overlap every row is
// new; nextNumber only grows, so a number is not given to a second line.
QList<LogLine> DiagnosticsSettingsModel::follow(const QList<LogLine>& shown, const QStringList& now, qint64& nextNumber)
{
    const QStringList newest = now.mid(std::max<qsizetype>(0, now.size() - shownLines));
    // The log only adds at the end and drops from the front: the rows kept
    // are the longest tail of what is shown that starts what the log holds.
    qsizetype kept = 0;
    for (qsizetype start = 0; start < shown.size(); ++start) {
        const qsizetype length = shown.size() - start;
        if (length > newest.size())
            continue;
        bool matches = true;
        for (qsizetype i = 0; i < length && matches; ++i)
            matches = shown.at(start + i).text == newest.at(i);
        if (matches) {
            kept = length;
            break;
        }
    }
    QList<LogLine> rows = shown.mid(shown.size() - kept);
    for (qsizetype i = kept; i < newest.size(); ++i)
        rows.append(LogLine{nextNumber++, newest.at(i)});
    return rows;
}

} // namespace orvane
