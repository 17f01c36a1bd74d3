/*
 * Writes each choice in the storage tab straight to the user defaults, while the getters answer
 * from copies of the switch and the default folder held in memory. Folder rules take another path:
 * a change goes to the rule store, and the whole list is then rebuilt from the loaded folders and
 * the stored rules, sorted by name. The same rebuild runs when the application's folders change.
 * Showing a folder in the file manager reports back through a callback, and a failure becomes a
 * text that the next attempt clears.
 */
#include "Settings/StorageSettingsModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneClient/Delivery/AutoSaveSettings.h"
#include "OrvaneClient/Delivery/DownloadFolderStore.h"
#include "OrvaneClient/Presentation/LocalizedComparison.h"
#include "OrvaneDesktopAppCore/FileManagerReveal.h"
#include "OrvanePlatform/UserDefaults.h"

#include <algorithm>

namespace orvane {

using namespace Qt::StringLiterals;

StorageSettingsModel::StorageSettingsModel(AppViewModel& app, QObject* parent)
    : QObject(parent),
      m_app(&app),
      m_defaults(app.defaults()),
      m_rules(&app.defaults(), app.environment()),
      m_folderPath(DownloadFolderStore{&app.defaults()}.folder()),
      m_autoSaveEnabled(AutoSaveSettings{&app.defaults()}.autoSaveEnabled()),
      m_reveal([](const QString& path, std::function<void(bool)> done) {
          FileManagerReveal::reveal(path, QDBusConnection::sessionBus(), std::move(done));
      })
{
    // showsRuleFolders depends on the row count alone, so the list's own count signal is enough to
    // notify it.
    connect(&m_ruleFolders, &StoreListModelBase::countChanged, this, &StorageSettingsModel::ruleFoldersChanged);
    connect(&app, &AppViewModel::foldersChanged, this, &StorageSettingsModel::reloadRules);
    reloadRules();
}

void StorageSettingsModel::setAutoSaveEnabled(bool value)
{
    if (value == m_autoSaveEnabled)
        return;
    m_autoSaveEnabled = value;
    AutoSaveSettings{&m_defaults}.setAutoSaveEnabled(value);
    Q_EMIT autoSaveEnabledChanged();
    // hint and defaultFolderMissing also depend on the switch but notify through this signal;
    // without it they would stay stale after a toggle.
    Q_EMIT defaultFolderChanged();
}

QString StorageSettingsModel::defaultFolderText() const
{
    return m_folderPath.value_or(u"Ingen valgt"_s);
}

StorageSettingsModel::Hint StorageSettingsModel::hint() const
{
    if (!m_autoSaveEnabled)
        return Hint::ExplainsAutoSave;
    return m_folderPath ? Hint::None : Hint::AsksForFolder;
}

void StorageSettingsModel::chooseDefaultFolder(const QUrl& directory)
{
    if (!directory.isLocalFile())
        return;
    const QString path = directory.toLocalFile();
    // The store is written even when the path equals the copy in memory; only the signal is
    // skipped then.
    DownloadFolderStore{&m_defaults}.setFolder(path);
    if (m_folderPath == path)
        return;
    m_folderPath = path;
    Q_EMIT defaultFolderChanged();
}

void StorageSettingsModel::revealDefaultFolder()
{
    if (m_folderPath)
        reveal(*m_folderPath);
}

QString StorageSettingsModel::revealFailureText(const QString& path)
{
    return tr("Fant ingen filbehandler som kunne vise mappa. Den ligger her: %1").arg(path);
}

void StorageSettingsModel::reveal(const QString& path)
{
    // setReveal accepts an empty function, and calling one would throw.
    if (!m_reveal)
        return;
    // Cleared before the call, because the callback only ever sets a failure; one that answers at
    // once would otherwise have its text wiped.
    setRevealFailure(QString());
    // The answer may come after the tab is gone, so the callback holds a guarded pointer and its
    // own copy of the path.
    const QPointer<StorageSettingsModel> self(this);
    m_reveal(path, [self, path](bool shown) {
        if (self && !shown)
            self->setRevealFailure(revealFailureText(path));
    });
}

void StorageSettingsModel::setRevealFailure(const QString& text)
{
    if (text == m_revealFailure)
        return;
    m_revealFailure = text;
    Q_EMIT revealFailureChanged();
}

void StorageSettingsModel::chooseRuleFolder(const QString& folderID, const QUrl& directory)
{
    if (!directory.isLocalFile() || folderID.isEmpty())
        return;
    m_rules.setDestination(directory.toLocalFile(), folderID);
    reloadRules();
}

void StorageSettingsModel::removeRule(const QString& folderID)
{
    m_rules.removeDestination(folderID);
    reloadRules();
}

void StorageSettingsModel::reloadRules()
{
    // Once the application model is gone the folder list counts as empty, and every stored rule is
    // then listed as a deleted folder.
    m_ruleFolders.replace(ruleFolders(m_app ? m_app->folders() : QList<Folder>{}, m_rules.allDestinations()));
}

QList<RuleFolder> StorageSettingsModel::ruleFolders(const QList<Folder>& folders, const QMap<QString, QString>& rules)
{
    // One row per id, whatever the list holds twice.
    QMap<QString, QString> names;
    // The first name wins: id 7 as "A" and again as "B" gives one row, "A".
    for (const Folder& folder : folders) {
        if (!names.contains(folder.id))
            names.insert(folder.id, folder.name);
    }
    for (auto rule = rules.cbegin(); rule != rules.cend(); ++rule) {
        if (!names.contains(rule.key()))
            names.insert(rule.key(), u"Slettet mappe"_s);
    }
    QList<RuleFolder> rows;
    for (auto entry = names.cbegin(); entry != names.cend(); ++entry)
        rows.append(RuleFolder{entry.key(), entry.value(), rules.value(entry.key())});
    const LocalizedComparison comparison;
    // Rows arrive in id order from the map, and the stable sort keeps that order for names that
    // compare equal, so equal names don't swap places between reloads.
    std::stable_sort(rows.begin(), rows.end(), [&comparison](const RuleFolder& a, const RuleFolder& b) {
        return compareNames(comparison, a.name, b.name) < 0;
    });
    return rows;
}

int StorageSettingsModel::compareNames(const LocalizedComparison& comparison, const QString& a, const QString& b)
{
    // Runs of digits compare by their value ("2" before "10"), the text
    // between them as the user's locale sorts it, case ignored.
    const auto runEnd = [](const QString& text, qsizetype from) {
        // Needs from to lie inside the text; the main loop's condition ensures it.
        const bool digits = text.at(from).isDigit();
        qsizetype end = from;
        while (end < text.size() && text.at(end).isDigit() == digits)
            ++end;
        return end;
    };
    const auto withoutLeadingZeros = [](const QString& run) {
        qsizetype first = 0;
        // Stops before the last character, so "007" becomes "7" and "000" becomes "0", never an
        // empty run.
        while (first + 1 < run.size() && run.at(first) == u'0')
            ++first;
        return run.sliced(first);
    };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const qsizetype aEnd = runEnd(a, i);
        const qsizetype bEnd = runEnd(b, j);
        const QString aRun = a.mid(i, aEnd - i);
        const QString bRun = b.mid(j, bEnd - j);
        int order = 0;
        if (aRun.at(0).isDigit() && bRun.at(0).isDigit()) {
            const QString aValue = withoutLeadingZeros(aRun);
            const QString bValue = withoutLeadingZeros(bRun);
            // Without leading zeros the longer number is the larger one, and equal lengths compare
            // digit by digit. "A2" against "A10": the "A" runs tie, then one digit against two
            // gives -1. No integer is parsed, so long runs cannot overflow.
            order = aValue.size() != bValue.size() ? (aValue.size() < bValue.size() ? -1 : 1) : aValue.compare(bValue);
        } else {
            order = comparison.compareCaseInsensitive(aRun, bRun);
        }
        if (order != 0)
            return order;
        i = aEnd;
        j = bEnd;
    }
    // All shared runs were equal, so the text with something left sorts last: "A" against "A2"
    // gives 0 - 1 = -1, and two used-up texts give 0.
    return (i < a.size()) - (j < b.size());
}

} // namespace orvane
