#pragma once

#include "OrvaneAppCore/Stores/StoreListModel.h"
#include "OrvaneClient/Delivery/DeliveryRuleStore.h"
#include "OrvaneClient/Wire/Folder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

class AppViewModel;
class LocalizedComparison;
class UserDefaults;

// A folder of the organisation as the storage tab lists it, with the
// directory of its delivery rule (empty when it has none).
struct RuleFolder {
    QString id;
    QString name;
    QString path;

    friend bool operator==(const RuleFolder&, const RuleFolder&) = default;
};

struct RuleFolderRows {
    static QString key(const RuleFolder& folder) { return folder.id; }
    static constexpr std::array roles{
        StoreListRole<RuleFolder>{"folderID", [](const RuleFolder& f) { return QVariant(f.id); }},
        StoreListRole<RuleFolder>{"name", [](const RuleFolder& f) { return QVariant(f.name); }},
        StoreListRole<RuleFolder>{"path", [](const RuleFolder& f) { return QVariant(f.path); }},
        StoreListRole<RuleFolder>{"hasRule", [](const RuleFolder& f) { return QVariant(!f.path.isEmpty()); }},
    };
};
using RuleFolderList = StoreListModel<RuleFolder, RuleFolderRows>;

// The storage tab: automatic saving of finished notes, the default folder,
// and the folders of the organisation that have a directory of their own.
// The switch and the default folder are read when the tab is made; the
// rules are read again after every change.
class StorageSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(bool autoSaveEnabled READ autoSaveEnabled WRITE setAutoSaveEnabled NOTIFY autoSaveEnabledChanged)
    Q_PROPERTY(bool hasDefaultFolder READ hasDefaultFolder NOTIFY defaultFolderChanged)
    Q_PROPERTY(QString defaultFolderText READ defaultFolderText NOTIFY defaultFolderChanged)
    // Drawn in the warning colour: auto-save is on and has nowhere to write.
    Q_PROPERTY(bool defaultFolderMissing READ defaultFolderMissing NOTIFY defaultFolderChanged)
    Q_PROPERTY(Hint hint READ hint NOTIFY defaultFolderChanged)
    Q_PROPERTY(QAbstractItemModel* ruleFolders READ ruleFolders CONSTANT)
    Q_PROPERTY(bool showsRuleFolders READ showsRuleFolders NOTIFY ruleFoldersChanged)
    // Why the last "Vis i filbehandler" showed nothing; empty otherwise.
    Q_PROPERTY(QString revealFailure READ revealFailure NOTIFY revealFailureChanged)

public:
    // What stands under the default folder.
    enum class Hint { ExplainsAutoSave, AsksForFolder, None };
    Q_ENUM(Hint)

    // Shows the path in a file manager, then says whether anything showed.
    using Reveal = std::function<void(const QString& path, std::function<void(bool shown)> done)>;

    explicit StorageSettingsModel(AppViewModel& app, QObject* parent = nullptr);

    bool autoSaveEnabled() const { return m_autoSaveEnabled; }
    void setAutoSaveEnabled(bool value);
    bool hasDefaultFolder() const { return m_folderPath.has_value(); }
    QString defaultFolderText() const;
    bool defaultFolderMissing() const { return m_autoSaveEnabled && !m_folderPath; }
    Hint hint() const;
    QAbstractItemModel* ruleFolders() { return &m_ruleFolders; }
    const RuleFolderList& ruleFolderList() const { return m_ruleFolders; }
    bool showsRuleFolders() const { return m_ruleFolders.count() > 0; }
    QString revealFailure() const { return m_revealFailure; }
    // What the user is told where no file manager could show a folder: it
    // names the folder, so it can still be found by hand.
    static QString revealFailureText(const QString& path);

    // The desktop's file manager unless a test says otherwise.
    void setReveal(Reveal reveal) { m_reveal = std::move(reveal); }

    Q_INVOKABLE void chooseDefaultFolder(const QUrl& directory);
    Q_INVOKABLE void revealDefaultFolder();
    Q_INVOKABLE void chooseRuleFolder(const QString& folderID, const QUrl& directory);
    Q_INVOKABLE void removeRule(const QString& folderID);

    // The rows of the rule section: every loaded folder, and every rule
    // whose folder is not loaded as "Slettet mappe", by name with digit
    // runs compared by value.
    static QList<RuleFolder> ruleFolders(const QList<Folder>& folders, const QMap<QString, QString>& rules);
    // Negative, zero or positive as a sorts before, with or after b.
    static int compareNames(const LocalizedComparison& comparison, const QString& a, const QString& b);

Q_SIGNALS:
    void autoSaveEnabledChanged();
    void defaultFolderChanged();
    void ruleFoldersChanged();
    void revealFailureChanged();

private:
    void reloadRules();
    void reveal(const QString& path);
    void setRevealFailure(const QString& text);

    QPointer<AppViewModel> m_app;
    UserDefaults& m_defaults;
    DeliveryRuleStore m_rules;
    std::optional<QString> m_folderPath;
    bool m_autoSaveEnabled = true;
    RuleFolderList m_ruleFolders;
    Reveal m_reveal;
    QString m_revealFailure;
};

} // namespace orvane
