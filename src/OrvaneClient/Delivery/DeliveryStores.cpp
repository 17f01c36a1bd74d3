/*
 * Keeps delivery settings, per-folder destinations and the records of saved and pending notes in
 * UserDefaults. Nothing is cached here: a getter reads and parses the stored value on each call,
 * and a change to one entry loads the whole map, alters it and writes it all back. Maps are stored
 * as compact JSON under keys built by DeliveryKeys, and stores made for one environment carry that
 * environment in their keys. DeliveryResolver puts a folder's own rule ahead of the general
 * fallback.
 */
#include "OrvaneClient/Delivery/AutoSaveSettings.h"
#include "OrvaneClient/Delivery/DeliveryKeys.h"
#include "OrvaneClient/Delivery/DeliveryRuleStore.h"
#include "OrvaneClient/Delivery/DownloadFolderStore.h"
#include "OrvaneClient/Delivery/SavedNotesStore.h"

#include "OrvaneClient/Config/OrvaneBrand.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// An absent key, bytes that do not parse and JSON whose top level is not an object all give
// nullopt, so callers cannot tell them apart.
std::optional<QJsonObject> storedObject(const UserDefaults* defaults, const QString& key)
{
    const std::optional<QByteArray> data = defaults->bytesValue(key);
    if (!data)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// A JSON object of texts; any other shape reads as empty.
QMap<QString, QString> loadTextMap(const UserDefaults* defaults, const QString& key)
{
    QMap<QString, QString> map;
    const std::optional<QJsonObject> object = storedObject(defaults, key);
    if (!object)
        return map;
    for (auto it = object->begin(); it != object->end(); ++it) {
        // One value that is not text discards the entries gathered so far as well: {"a":"x","b":1}
        // loads as an empty map, not as a map with only "a".
        if (!it.value().isString())
            return {};
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

void saveTextMap(UserDefaults* defaults, const QString& key, const QMap<QString, QString>& map)
{
    // An empty map is stored as {} rather than removed; both load as empty.
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    defaults->setValue(key, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Returns a copy of the value, so callers can pass a temporary map such as the result of load().
template <typename Value>
std::optional<Value> valueAt(const QMap<QString, Value>& map, const QString& key)
{
    if (const auto it = map.constFind(key); it != map.cend())
        return *it;
    return std::nullopt;
}

// storeKey names the stored map and key the entry inside it. An existing entry is replaced.
void setTextAt(UserDefaults* defaults, const QString& storeKey, const QString& key, const QString& text)
{
    QMap<QString, QString> map = loadTextMap(defaults, storeKey);
    map.insert(key, text);
    saveTextMap(defaults, storeKey, map);
}

} // namespace

QString DeliveryKeys::shared(const QString& name)
{
    // The result is part of the stored data's format: with another name or separator, values saved
    // earlier would no longer be found.
    return OrvaneBrand::bundleIdentifier() + u'.' + name;
}

QString DeliveryKeys::perEnvironment(const QString& name, OrvaneEnvironment environment)
{
    return shared(name) + u'.' + rawValue(environment);
}

QString DeliveryKeys::storedPath(const QString& directory)
{
    // Purely textual: "/home/a//Notes/" becomes "/home/a/Notes" and ".." is folded away, but a
    // relative path stays relative and symbolic links are not resolved.
    return QDir::cleanPath(directory);
}

bool AutoSaveSettings::autoSaveEnabled() const
{
    // Auto-save counts as on until a value has been stored; a stored false is kept.
    return defaults->boolValue(DeliveryKeys::shared(u"autoSaveEnabled"_s)).value_or(true);
}

void AutoSaveSettings::setAutoSaveEnabled(bool enabled) const
{
    defaults->setValue(DeliveryKeys::shared(u"autoSaveEnabled"_s), enabled);
}

bool AutoSaveSettings::notifyOnNoteReady() const
{
    return defaults->boolValue(DeliveryKeys::shared(u"notifyOnNoteReady"_s)).value_or(true);
}

void AutoSaveSettings::setNotifyOnNoteReady(bool enabled) const
{
    defaults->setValue(DeliveryKeys::shared(u"notifyOnNoteReady"_s), enabled);
}

std::optional<QString> DownloadFolderStore::folder() const
{
    return defaults->stringValue(DeliveryKeys::shared(u"downloadFolder"_s));
}

void DownloadFolderStore::setFolder(const std::optional<QString>& folder) const
{
    const QString key = DeliveryKeys::shared(u"downloadFolder"_s);
    // The path is normalised on the way in, so folder() returns the cleaned form and not
    // necessarily the text that was passed.
    if (folder)
        defaults->setValue(key, DeliveryKeys::storedPath(*folder));
    else
        defaults->remove(key);
}

// The environment is fixed here through the key. The defaults pointer is only borrowed, so it must
// outlive this store and its copies.
DeliveryRuleStore::DeliveryRuleStore(UserDefaults* defaults, OrvaneEnvironment environment)
    : key(DeliveryKeys::perEnvironment(u"deliveryRules"_s, environment)),
      defaults(defaults)
{
}

QMap<QString, QString> DeliveryRuleStore::load() const
{
    return loadTextMap(defaults, key);
}

// Replaces the whole rule set and stores the paths as given; only setDestination normalises them.
void DeliveryRuleStore::save(const QMap<QString, QString>& rules) const
{
    saveTextMap(defaults, key, rules);
}

std::optional<QString> DeliveryRuleStore::destination(const QString& folderID) const
{
    return valueAt(load(), folderID);
}

void DeliveryRuleStore::setDestination(const QString& directory, const QString& folderID) const
{
    // The order changes here: the folder id is the map key and the directory its value. Both are
    // QString, so swapping them would still compile.
    setTextAt(defaults, key, folderID, DeliveryKeys::storedPath(directory));
}

void DeliveryRuleStore::removeDestination(const QString& folderID) const
{
    QMap<QString, QString> rules = load();
    rules.remove(folderID);
    save(rules);
}

QMap<QString, QString> DeliveryRuleStore::allDestinations() const
{
    return load();
}

std::optional<QString> DeliveryResolver::resolve(const std::optional<QString>& folderID, const DeliveryRuleStore& rules,
                                                 const std::optional<QString>& fallback)
{
    // With a rule f1 → /a and the fallback /b, folder f1 gives /a, while f2 or no folder gives /b.
    // A rule also applies when there is no fallback; with neither, the result is nullopt.
    if (folderID)
        if (std::optional<QString> directory = rules.destination(*folderID))
            return directory;
    return fallback;
}

// Pending sessions and their folder ids live under separate keys, so code that ends a session's
// pending state has to update both.
SavedNotesStore::SavedNotesStore(UserDefaults* defaults, OrvaneEnvironment environment)
    : savedKey(DeliveryKeys::perEnvironment(u"savedNotes"_s, environment)),
      pendingKey(DeliveryKeys::perEnvironment(u"pendingSessions"_s, environment)),
      pendingFolderIDKey(DeliveryKeys::perEnvironment(u"pendingFolderIDs"_s, environment)),
      defaults(defaults)
{
}

QMap<QString, SavedNotesStore::Entry> SavedNotesStore::entries() const
{
    QMap<QString, Entry> map;
    const std::optional<QJsonObject> object = storedObject(defaults, savedKey);
    if (!object)
        return map;
    for (auto it = object->begin(); it != object->end(); ++it) {
        // toObject gives an empty object for a value of another type, so these reads are harmless
        // before the type check that follows.
        const QJsonObject record = it.value().toObject();
        const QJsonValue filePath = record.value(u"filePath"_s);
        const QJsonValue contentHash = record.value(u"contentHash"_s);
        // A map with one record that does not decode does not decode.
        if (!it.value().isObject() || !filePath.isString() || !contentHash.isString())
            return {};
        map.insert(it.key(), Entry{filePath.toString(), contentHash.toString()});
    }
    return map;
}

void SavedNotesStore::setEntries(const QMap<QString, Entry>& entries) const
{
    // The field names must match those read in entries(), or the saved map would load as empty.
    QJsonObject object;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        object.insert(it.key(), QJsonObject{{u"filePath"_s, it->filePath}, {u"contentHash"_s, it->contentHash}});
    defaults->setValue(savedKey, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<SavedNotesStore::Entry> SavedNotesStore::entry(const QString& noteID) const
{
    return valueAt(entries(), noteID);
}

void SavedNotesStore::setEntry(const Entry& entry, const QString& noteID) const
{
    QMap<QString, Entry> map = entries();
    map.insert(noteID, entry);
    setEntries(map);
}

QSet<QString> SavedNotesStore::pendingSessions() const
{
    QSet<QString> sessions;
    // Unlike in the JSON maps, an element of the wrong type is skipped here and the others are
    // kept.
    for (const QVariant& id : defaults->arrayValue(pendingKey).value_or(QVariantList{}))
        if (id.typeId() == QMetaType::QString)
            sessions.insert(id.toString());
    return sessions;
}

void SavedNotesStore::setPendingSessions(const QSet<QString>& sessions) const
{
    // A QSet has no defined order, so the order of the stored list carries no meaning.
    QVariantList ids;
    for (const QString& id : sessions)
        ids.append(id);
    defaults->setValue(pendingKey, ids);
}

void SavedNotesStore::addPendingSession(const QString& sessionID) const
{
    // Going through a set makes adding the same session twice harmless.
    QSet<QString> sessions = pendingSessions();
    sessions.insert(sessionID);
    setPendingSessions(sessions);
}

void SavedNotesStore::removePendingSession(const QString& sessionID) const
{
    QSet<QString> sessions = pendingSessions();
    sessions.remove(sessionID);
    setPendingSessions(sessions);
    // A folder id left behind would still be found by pendingFolderID if the same session were
    // looked up later.
    QMap<QString, QString> folderIDs = pendingFolderIDs();
    folderIDs.remove(sessionID);
    setPendingFolderIDs(folderIDs);
}

QMap<QString, QString> SavedNotesStore::pendingFolderIDs() const
{
    return loadTextMap(defaults, pendingFolderIDKey);
}

void SavedNotesStore::setPendingFolderIDs(const QMap<QString, QString>& folderIDs) const
{
    saveTextMap(defaults, pendingFolderIDKey, folderIDs);
}

std::optional<QString> SavedNotesStore::pendingFolderID(const QString& sessionID) const
{
    return valueAt(pendingFolderIDs(), sessionID);
}

void SavedNotesStore::setPendingFolderID(const QString& folderID, const QString& sessionID) const
{
    // Does not make the session pending; that takes addPendingSession.
    setTextAt(defaults, pendingFolderIDKey, sessionID, folderID);
}

} // namespace orvane
