#pragma once

#include "OrvaneClient/Api/NoteFetching.h"
#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Network/RequestTimeout.h"
#include "OrvaneClient/Presentation/SessionListPage.h"
#include "OrvaneClient/Presentation/SessionScope.h"
#include "OrvaneClient/Routines/Routine.h"
#include "OrvaneClient/Routines/RoutineAction.h"
#include "OrvaneClient/Routines/RoutineApplyResult.h"
#include "OrvaneClient/Sharing/NoteShare.h"
#include "OrvaneClient/Sharing/ShareTargetType.h"
#include "OrvaneClient/Sharing/ShareTargetsResponse.h"
#include "OrvaneClient/Sharing/SharedNoteDetail.h"
#include "OrvaneClient/Sharing/SharedNoteItem.h"
#include "OrvaneClient/Sharing/SharingPolicy.h"
#include "OrvaneClient/Templates/FieldValue.h"
#include "OrvaneClient/Templates/LibraryTemplate.h"
#include "OrvaneClient/Templates/UserTemplate.h"
#include "OrvaneClient/Wire/AudioDownloadURL.h"
#include "OrvaneClient/Wire/CreateSessionBody.h"
#include "OrvaneClient/Wire/DictionaryEntry.h"
#include "OrvaneClient/Wire/DictionaryEntryCreate.h"
#include "OrvaneClient/Wire/DictionaryEntryUpdate.h"
#include "OrvaneClient/Wire/DictionaryExportEntry.h"
#include "OrvaneClient/Wire/DictionaryImportResult.h"
#include "OrvaneClient/Wire/DictionaryPack.h"
#include "OrvaneClient/Wire/Folder.h"
#include "OrvaneClient/Wire/InputOrigin.h"
#include "OrvaneClient/Wire/InputState.h"
#include "OrvaneClient/Wire/InputSummary.h"
#include "OrvaneClient/Wire/NoteContent.h"
#include "OrvaneClient/Wire/NoteStatus.h"
#include "OrvaneClient/Wire/NoteSummary.h"
#include "OrvaneClient/Wire/OfflineSpanBody.h"
#include "OrvaneClient/Wire/Organisation.h"
#include "OrvaneClient/Wire/SessionDetail.h"
#include "OrvaneClient/Wire/SessionInput.h"
#include "OrvaneClient/Wire/SessionSummary.h"
#include "OrvaneClient/Wire/TranscriptSegment.h"
#include "OrvaneClient/Wire/UserProfile.h"
#include "OrvaneClient/Wire/WireObject.h"
#include "OrvanePlatform/Clock.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace orvane {

class OfflineSimulation;

// The one object through which the application calls its back-end over REST.
// Every operation travels through the same frame: offline refusal, URL,
// time-out, bearer token, standard headers, logging with a trace id, the
// sorting of the answer into success or an APIError. Nothing is sent twice:
// a refused token (HTTP 401) reaches the caller as it came.
//
// Confined to the thread that owns the network access manager (the main
// thread): the settable fields are written and read there only. Made once
// for the life of the process; an operation still under way when it is
// destroyed (sign-out, shutdown) ends with CancelledError and never touches
// it again. The access manager and the clock must outlive those operations.
class DravikClient : public NoteFetching {
public:
    class APIError : public OrvaneError {
    public:
        enum class Kind { http, encoding, decoding, transport, notAuthenticated };

        // Why no HTTP answer arrived.
        enum class NetworkFailure { notConnectedToInternet, timedOut, other };

        static APIError http(qint64 status, QString body);
        static APIError encoding(QString underlyingDescription);
        static APIError decoding(QString underlyingDescription);
        static APIError transport(NetworkFailure failure, QString underlyingDescription,
                                  QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError);
        static APIError notAuthenticated();

        Kind kind() const { return m_kind; }
        // The HTTP status of an http failure (-1 for an answer that is not HTTP); 0 otherwise.
        qint64 status() const { return m_status; }
        // The whole body text of an http failure.
        const QString& body() const { return m_body; }
        // The underlying error's description for encoding, decoding and transport.
        const QString& underlyingDescription() const { return m_underlying; }
        NetworkFailure networkFailure() const { return m_networkFailure; }
        QNetworkReply::NetworkError networkErrorCode() const { return m_networkCode; }

        QString description() const override;

    private:
        explicit APIError(Kind kind) : m_kind(kind) {}

        Kind m_kind;
        qint64 m_status = 0;
        QString m_body;
        QString m_underlying;
        NetworkFailure m_networkFailure = NetworkFailure::other;
        QNetworkReply::NetworkError m_networkCode = QNetworkReply::NoError;
    };

    using QueryItems = QList<QPair<QString, QString>>;
    // Asked once per request for its bearer token (the client passes no
    // refused token; the sockets share the type). Any exception fails the
    // request as notAuthenticated.
    using AccessTokenProvider = std::function<QCoro::Task<QString>(std::optional<QString> refusedToken)>;
    // A provider that knows no other token than the one it hands out.
    using FixedTokenProvider = std::function<QCoro::Task<QString>()>;
    using Logger = std::function<void(const QString&)>;

    static constexpr std::chrono::seconds requestTimeout = backendRequestTimeout;

    // `clock` measures the request time-out; the application passes the
    // uptime clock, tests a manual one.
    DravikClient(Configuration configuration, AccessTokenProvider accessTokenProvider, QNetworkAccessManager& session,
                 std::optional<QString> clientVersion, std::optional<QString> clientPlatform,
                 std::function<void()> onUpgradeRequired, OfflineSimulation& offlineSimulation, Clock& clock);
    DravikClient(Configuration configuration, FixedTokenProvider accessTokenProvider, QNetworkAccessManager& session,
                 std::optional<QString> clientVersion, std::optional<QString> clientPlatform,
                 std::function<void()> onUpgradeRequired, OfflineSimulation& offlineSimulation, Clock& clock);
    ~DravikClient() override;
    DravikClient(const DravikClient&) = delete;
    DravikClient& operator=(const DravikClient&) = delete;

    const Configuration& configuration() const { return m_configuration; }
    const AccessTokenProvider& accessTokenProvider() const { return m_accessTokenProvider; }

    const std::optional<QString>& activeOrganisationID() const { return m_activeOrganisationID; }
    // A change abandons every request still under way for the previous
    // value: each ends with CancelledError, answered or not, so no answer
    // meant for one organisation reaches code that now works for another.
    void setActiveOrganisationID(std::optional<QString> id);
    // Grows with every change of the active organisation. An operation made
    // of several requests takes it at its start and checks it after each.
    std::uint64_t organisationEpoch() const { return m_organisationEpoch; }
    // Throws CancelledError when the active organisation changed since the epoch.
    void throwIfOrganisationChanged(std::uint64_t epoch) const;

    const Logger& logger() const { return m_logger; }
    void setLogger(Logger logger) { m_logger = std::move(logger); }

    // One path segment for an id: every character that could end the
    // segment or the path ("/", "?", "#", "%") is percent-encoded, so an id
    // from an answer or an event cannot redirect a request. Ids that no
    // encoding keeps inside their segment (empty, "." and "..") throw
    // APIError encoding.
    static QString pathSegment(const QString& id);

    // The request forms the endpoint operations are built on. `path` begins
    // with "/api/" and holds its ids already encoded with pathSegment().
    // Answers that are read come back as the parsed JSON document's
    // top-level value; a 2xx body that is empty, not UTF-8 or not JSON throws
    // APIError decoding.
    QCoro::Task<QJsonValue> get(QString path, QueryItems queryItems = {});
    QCoro::Task<QJsonValue> post(QString path, QJsonValue body);
    // A body already written as JSON, for one whose key order matters.
    QCoro::Task<QJsonValue> postEncoded(QString path, QByteArray body);
    QCoro::Task<void> postIgnoringAnswer(QString path, QJsonValue body);
    QCoro::Task<QJsonValue> patch(QString path, QJsonValue body);
    QCoro::Task<void> patchIgnoringAnswer(QString path, QJsonValue body);
    QCoro::Task<void> postWithoutBody(QString path);
    QCoro::Task<void> deleteResource(QString path);
    // The raw bytes of a 2xx answer, with "Accept" replaced by `accept`.
    QCoro::Task<QByteArray> getData(QString path, QByteArray accept);

    // Parses a 2xx body; throws APIError decoding when it is empty, not
    // UTF-8 or not JSON.
    static QJsonValue parseAnswer(const QByteArray& body);

    // The collecting pagers ask for pages of this size and stop once they
    // hold more than collectLimit - 1 items.
    static constexpr qint64 collectPageSize = 100;
    static constexpr qint64 collectLimit = 1000;

    // Account and organisations.
    QCoro::Task<UserProfile> fetchCurrentUser();
    QCoro::Task<QList<Organisation>> listOrganisations();

    // Sessions.
    QCoro::Task<SessionSummary> createSession(CreateSessionBody body);
    QCoro::Task<SessionListPage> listSessions(SessionScope scope, qint64 offset, qint64 limit);
    // Pages of collectPageSize until a page is empty, says no more, or
    // collectLimit or more sessions are held; hasMore tells whether the last
    // total is above what was collected.
    QCoro::Task<SessionListPage> listAllSessions(SessionScope scope);
    QCoro::Task<SessionDetail> fetchSessionDetail(QString sessionID) override;
    QCoro::Task<QList<NoteSummary>> fetchSessionNotes(QString sessionID);
    QCoro::Task<void> renameSession(QString sessionID, QString title);
    QCoro::Task<void> updateSessionFields(QString sessionID, QMap<QString, FieldValue> fields);
    // No folder id takes the session out of every folder.
    QCoro::Task<void> moveSession(QString sessionID, std::optional<QString> folderID);
    QCoro::Task<void> deleteSession(QString sessionID);
    QCoro::Task<void> restoreSession(QString sessionID);

    // Inputs and recording. The label "transcript" and the content type
    // "audio/mp4" of a new input are fixed.
    QCoro::Task<InputSummary> createInput(std::optional<QString> sessionID, std::optional<QString> title, InputOrigin origin,
                                          QString language);
    QCoro::Task<InputState> fetchInputState(QString inputID);
    QCoro::Task<void> reportOfflineSpan(QString inputID, OfflineSpanBody span);
    QCoro::Task<QList<SessionInput>> listSessionInputs(QString sessionID);
    QCoro::Task<void> ensureStreamWorker(QString inputID);
    QCoro::Task<void> pauseInput(QString inputID);
    QCoro::Task<void> resumeInput(QString inputID);
    QCoro::Task<void> retryInput(QString inputID);
    QCoro::Task<void> finalizeInput(QString inputID);

    // Notes, transcripts, audio and exports.
    QCoro::Task<NoteContent> fetchNote(QString noteID) override;
    QCoro::Task<void> renameNote(QString sessionID, QString noteID, QString customTitle);
    QCoro::Task<QList<TranscriptSegment>> listTranscriptSegments(QString inputID);
    // An address for saving the file when asAttachment, for playing otherwise.
    QCoro::Task<AudioDownloadURL> fetchAudioDownloadURL(QString inputID, bool asAttachment);
    // HTTP 409 (a generation already running) counts as success.
    QCoro::Task<void> generateNote(QString noteID);
    QCoro::Task<void> updateNoteStatus(QString noteID, NoteStatus status);
    QCoro::Task<void> deleteNote(QString noteID);
    QCoro::Task<QByteArray> exportNotePDF(QString noteID);
    // `sharedID` is the id under which the note is shared with the user.
    QCoro::Task<QByteArray> exportSharedNotePDF(QString sharedID);

    // Templates.
    // Each template's input schema comes back in the order the answer lists its keys.
    QCoro::Task<QList<UserTemplate>> listUserTemplates();
    QCoro::Task<QList<LibraryTemplate>> listTemplateLibrary();
    QCoro::Task<UserTemplate> addLibraryTemplate(QString libraryTemplateID);
    QCoro::Task<UserTemplate> setTemplateFavorite(QString userTemplateID, bool isFavorite);
    QCoro::Task<NoteSummary> attachTemplate(QString sessionID, QString userTemplateID, std::optional<QString> generationMode);

    // Folders.
    QCoro::Task<QList<Folder>> listFolders();
    QCoro::Task<Folder> createFolder(QString name);
    QCoro::Task<Folder> renameFolder(QString folderID, QString name);
    QCoro::Task<void> deleteFolder(QString folderID);

    // Routines.
    QCoro::Task<QList<Routine>> listRoutines();
    QCoro::Task<Routine> createRoutine(QString name, QList<RoutineAction> actions);
    QCoro::Task<Routine> updateRoutine(QString routineID, QString name, QList<RoutineAction> actions);
    QCoro::Task<void> deleteRoutine(QString routineID);
    QCoro::Task<QList<RoutineApplyResult>> applyRoutine(QString routineID, QString sessionID);

    // Sharing.
    // Pages of collectPageSize until a page is empty, the announced total is
    // reached, or more than collectLimit - 1 items are held; pages are never cut.
    QCoro::Task<QList<SharedNoteItem>> listSharedWithMe();
    QCoro::Task<SharedNoteDetail> fetchSharedNote(QString noteID);
    QCoro::Task<QList<NoteShare>> listShares(QString noteID);
    QCoro::Task<NoteShare> createShare(QString noteID, ShareTargetType targetType, std::optional<QString> targetID);
    // No expiry writes an explicit null: the share stops expiring.
    QCoro::Task<NoteShare> updateShareExpiry(QString noteID, QString shareID, std::optional<QString> expiry);
    QCoro::Task<NoteShare> updateSharePermission(QString noteID, QString shareID, QString permission);
    QCoro::Task<void> deleteShare(QString noteID, QString shareID);
    QCoro::Task<SharingPolicy> fetchSharingPolicy();
    QCoro::Task<ShareTargetsResponse> searchShareTargets(QString query);

    // Dictionary.
    QCoro::Task<QList<DictionaryEntry>> listDictionaryEntries();
    QCoro::Task<DictionaryEntry> createDictionaryEntry(DictionaryEntryCreate entry);
    QCoro::Task<DictionaryEntry> updateDictionaryEntry(QString entryID, DictionaryEntryUpdate update);
    QCoro::Task<void> deleteDictionaryEntry(QString entryID);
    // The export file's bytes exactly as the back-end sent them.
    QCoro::Task<QByteArray> exportDictionary();
    QCoro::Task<DictionaryImportResult> importDictionary(QList<DictionaryExportEntry> entries);
    QCoro::Task<QList<DictionaryPack>> listDictionaryPacks();
    QCoro::Task<void> activateDictionaryPack(QString packID);
    QCoro::Task<void> removeDictionaryPack(QString packID);

    // Reads a wire value; a value that does not read throws APIError decoding.
    template <typename T>
    static T decoded(const QJsonValue& value)
    {
        try {
            return T::fromJson(value, QString());
        } catch (const OrvaneError& error) {
            throw APIError::decoding(error.description());
        }
    }

    // Reads a top-level array of wire values.
    template <typename T>
    static QList<T> decodedList(const QJsonValue& value)
    {
        try {
            return WireObject::readArray<T>(
                value, QString(), [](const QJsonValue& element, const QString& path) { return T::fromJson(element, path); });
        } catch (const OrvaneError& error) {
            throw APIError::decoding(error.description());
        }
    }

private:
    struct Prepared {
        QNetworkRequest request;
        QByteArray method = "GET";
        std::optional<QByteArray> body;
        // The active organisation the request was made for.
        std::uint64_t organisationEpoch = 0;
    };

    QCoro::Task<Prepared> makeRequest(QString path, QueryItems queryItems);
    QUrl requestURL(const QString& path, const QueryItems& queryItems) const;
    static QCoro::Task<QString> fetchToken(AccessTokenProvider provider);
    void setStandardHeaders(QNetworkRequest& request, const QString& token) const;
    QCoro::Task<Prepared> makeJsonRequest(QString path, QByteArray method, const QJsonValue& body);
    // Sends, logs and sorts; returns the body of a 2xx answer, throws
    // otherwise. Nothing is retried: an HTTP 401 reaches the caller.
    QCoro::Task<QByteArray> execute(Prepared prepared);
    // The request as its log lines name it: method, path and trace id.
    static QString requestHead(const Prepared& prepared);
    QNetworkReply* send(const Prepared& prepared);
    QByteArray readAnswer(QNetworkReply& reply, bool timedOut, const QString& head);
    // Aborts every reply under way; their requests end with CancelledError.
    void abandonInFlight();
    void log(const QString& line) const;

    Configuration m_configuration;
    AccessTokenProvider m_accessTokenProvider;
    QNetworkAccessManager& m_session;
    std::optional<QString> m_activeOrganisationID;
    std::uint64_t m_organisationEpoch = 0;
    // Replies under way, abandoned when the active organisation changes.
    QList<QPointer<QNetworkReply>> m_inFlight;
    Logger m_logger;
    std::optional<QString> m_clientVersion;
    std::optional<QString> m_clientPlatform;
    std::function<void()> m_onUpgradeRequired;
    OfflineSimulation& m_offlineSimulation;
    Clock& m_clock;
    // Held weakly by every request under way: once it has expired, a
    // request that resumes knows the client is gone.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace orvane
