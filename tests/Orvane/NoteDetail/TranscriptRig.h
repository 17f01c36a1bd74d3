/*
 * Builds the long transcript and the session around it that tests plant in the storage peer. The
 * transcript's ids, times and speakers are worked out from the segment's index, so a test can name
 * a segment such as seg-50 without looking it up. The planted session puts that transcript in a
 * completed recording and adds a finalized note whose citation points into it by time. The note's
 * markup, the citation metadata and the segment times have to agree, so a change to one needs the
 * others changed too.
 */
#pragma once

#include "NoteDetailRig.h"

#include <QJsonArray>
#include <QJsonObject>

namespace orvane::test {

// A long conversation, half of it over the three-second tone: sixty
// segments 100 ms apart, the speaker changing every five, with "ærlig" written three ways.
inline QJsonArray longTranscriptJson()
{
    QJsonArray segments;
    for (int i = 0; i < 60; ++i) {
        QString text = QStringLiteral("Innlegg %1 om budsjettet, fremdriften og hva som skjer videre i prosjektet.").arg(i);
        if (i == 3)
            text = QStringLiteral("Ærlig talt trenger vi mer tid.");
        else if (i == 20)
            text = QStringLiteral("Det var et ærlig svar, og et ærlig forsøk.");
        else if (i == 45)
            text = QStringLiteral("ÆRLIGHET varer lengst.");
        // Times and speaker follow from the index: segment 50 runs from 5000 to 5100 ms, and its
        // speaker is 50 / 5 % 3 = 1, so spk_1. Three speakers take turns, and segment 15 is back
        // at spk_0.
        segments.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("seg-%1").arg(i)},
                                    {QStringLiteral("start_time_ms"), i * 100},
                                    {QStringLiteral("end_time_ms"), i * 100 + 100},
                                    {QStringLiteral("speaker"), QStringLiteral("spk_%1").arg(i / 5 % 3)},
                                    {QStringLiteral("text"), text}});
    }
    return segments;
}

// A session whose note cites segment 50 of the long transcript, whose
// recording the storage peer serves at audio, and with two filled-in fields.
inline NotesPeer::Planted plantLongTranscriptSession(const NoteDetailRig& rig, const QString& audio = QString())
{
    QJsonObject input{{QStringLiteral("status"), QStringLiteral("completed")},
                      {QStringLiteral("source_kind"), QStringLiteral("recording")},
                      {QStringLiteral("title"), QStringLiteral("Styremøte mars")},
                      {QStringLiteral("language"), QStringLiteral("nb")},
                      {QStringLiteral("total_duration_ms"), 3000},
                      {QStringLiteral("transcript"), longTranscriptJson()}};
    // Without an address the key is left out altogether instead of being sent empty.
    if (!audio.isEmpty())
        input.insert(QStringLiteral("audio_url"), audio);
    // The ref_value of 1 pairs with data-seg="1" in the note's text below. The span from 5000 to
    // 5040 ms falls inside segment 50, which starts at 5000.
    const QJsonArray metadata{QJsonObject{{QStringLiteral("ref_type"), QStringLiteral("seg")},
                                          {QStringLiteral("ref_value"), 1},
                                          {QStringLiteral("src"), QStringLiteral("transcript")},
                                          {QStringLiteral("source_type"), QStringLiteral("transcript")},
                                          {QStringLiteral("timestamp_start_ms"), 5000},
                                          {QStringLiteral("timestamp_end_ms"), 5040}}};
    return rig.peer.plant(
        QJsonObject{{QStringLiteral("title"), QStringLiteral("Styremøte")},
                    {QStringLiteral("fields"), QJsonObject{{QStringLiteral("deltakere"), QStringLiteral("Kari, Ola")},
                                                           {QStringLiteral("sted"), QStringLiteral("Bergen")}}},
                    {QStringLiteral("inputs"), QJsonArray{input}},
                    {QStringLiteral("notes"),
                     QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("finalized")},
                                            {QStringLiteral("custom_title"), QStringLiteral("Referat")},
                                            {QStringLiteral("draft_content"),
                                             QStringLiteral("# Møtenotat\n\nVi ble enige om "
                                                            "<cite data-src=\"transcript\" data-seg=\"1\">neste steg</cite>.\n")},
                                            {QStringLiteral("citation_metadata"), metadata}}}}});
}

} // namespace orvane::test
