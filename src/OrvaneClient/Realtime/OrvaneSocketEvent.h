/*
 * Holds one report of the socket as a variant, so a single channel can carry connection changes,
 * errors and decoded server messages in the order they were published. A consumer tries the
 * alternatives with as<T>() and acts on the one that is not null. Each alternative compares by its
 * fields, which lets whole events be compared too.
 */
#pragma once

#include "OrvaneClient/Realtime/AckDelivery.h"
#include "OrvaneClient/Realtime/RealtimeTopic.h"
#include "OrvaneClient/Realtime/SegmentRejection.h"
#include "OrvaneClient/Wire/InputStatus.h"
#include "OrvaneClient/Wire/JobStatus.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace orvane {

// Everything the realtime socket reports, one value per client event or
// decoded server event (OrvaneSocket::Event).
struct OrvaneSocketEvent {
    // Comes from the client's disconnect, with "unknown" when no text is given, or from a policy
    // report such as one after a refused handshake.
    struct Disconnected {
        QString reason;
        friend bool operator==(const Disconnected&, const Disconnected&) = default;
    };
    struct Ack {
        AckDelivery delivery;
        friend bool operator==(const Ack&, const Ack&) = default;
    };
    struct SegmentMismatch {
        SegmentRejection rejection;
        friend bool operator==(const SegmentMismatch&, const SegmentMismatch&) = default;
    };
    // Published for each "error" of the client, a refused handshake included, so it can come
    // paired with a ServerError.
    struct ClientError {
        QString message;
        friend bool operator==(const ClientError&, const ClientError&) = default;
    };
    struct ServerError {
        QString message;
        // Absent when the error's payload is not an object.
        std::optional<QString> code;
        // The server refused the connection attempt (its handshake), rather
        // than reporting an error on a connection, or the client its own.
        bool handshakeRefused = false;
        friend bool operator==(const ServerError&, const ServerError&) = default;
    };
    struct Status {
        InputStatus status;
        QString inputID;
        friend bool operator==(const Status&, const Status&) = default;
    };
    // Any of the fields may be missing, so check each one before use.
    struct JobUpdate {
        std::optional<QString> noteID;
        std::optional<QString> processingStep;
        std::optional<JobStatus> status;
        std::optional<QString> jobType;
        std::optional<QString> error;
        std::optional<QString> sessionID;
        friend bool operator==(const JobUpdate&, const JobUpdate&) = default;
    };
    struct RecordingUpdated {
        QString recordingID;
        std::optional<InputStatus> status;
        friend bool operator==(const RecordingUpdated&, const RecordingUpdated&) = default;
    };
    struct InputUpdated {
        QString inputID;
        std::optional<InputStatus> status;
        friend bool operator==(const InputUpdated&, const InputUpdated&) = default;
    };
    struct UserDataChanged {
        QList<RealtimeTopic> topics;
        friend bool operator==(const UserDataChanged&, const UserDataChanged&) = default;
    };
    struct Connected {
        friend bool operator==(const Connected&, const Connected&) = default;
    };

    using Value = std::variant<Disconnected, Ack, SegmentMismatch, ClientError, ServerError, Status, JobUpdate, RecordingUpdated,
                               InputUpdated, UserDataChanged, Connected>;
    // A default-constructed event holds Disconnected with an empty reason, because that is the
    // variant's first alternative.
    Value value;

    // Gives null when another alternative is held. The pointer leads into this event, so it must
    // not outlive it or a new assignment to value.
    template <typename T>
    const T* as() const
    {
        return std::get_if<T>(&value);
    }

    // Events with different alternatives are unequal whatever their fields hold.
    friend bool operator==(const OrvaneSocketEvent&, const OrvaneSocketEvent&) = default;
};

} // namespace orvane
