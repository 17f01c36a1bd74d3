import QtQuick
import QtQuick.Window
import OrvaneDesign

// Every shared control on one page. The buttons at the top switch the
// appearance as the application does.
Window {
    id: window

    property bool freshPlaceholder: false

    width: 1280
    height: 900
    visible: true
    title: "Orvane – designgalleri"
    color: OrvaneColor.background

    component Section: Rectangle {
        id: section
        property string title
        default property alias content: body.data
        height: body.implicitHeight + 2 * OrvaneSpacing.large
        onHeightChanged: Qt.callLater(board.relayout)
        radius: OrvaneRadius.large
        color: OrvaneColor.surface
        border.color: OrvaneColor.border

        Column {
            id: body
            x: OrvaneSpacing.large
            y: OrvaneSpacing.large
            width: parent.width - 2 * OrvaneSpacing.large
            spacing: OrvaneSpacing.medium

            EyebrowLabel { text: section.title }
        }
    }

    component Box: Rectangle {
        width: parent ? parent.width : 0
        radius: OrvaneRadius.medium
        color: OrvaneColor.canvas
        border.color: OrvaneColor.divider
        clip: true
    }

    Flickable {
        id: page
        anchors.fill: parent
        contentWidth: width
        contentHeight: board.y + board.height + OrvaneSpacing.xLarge
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: header
            x: OrvaneSpacing.xLarge
            y: OrvaneSpacing.xLarge
            width: page.width - 2 * OrvaneSpacing.xLarge
            spacing: OrvaneSpacing.medium

            Row {
                spacing: OrvaneSpacing.medium
                OrvaneMark { width: 44; height: 44; color: OrvaneColor.accent; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Designgalleri"
                    font: OrvaneFont.weighted(OrvaneFont.display, Font.DemiBold)
                    color: OrvaneColor.textPrimary
                }
            }

            Row {
                spacing: OrvaneSpacing.small
                Repeater {
                    model: ["System", "Lyst", "Mørkt"]
                    OrvaneButton {
                        required property int index
                        required property string modelData
                        text: modelData
                        prominent: gallery.appearance === index
                        onClicked: gallery.appearance = index
                    }
                }
            }
        }

        // The sections in as many columns as fit, each placed in the
        // shortest column.
        Item {
            id: board

            readonly property real spacing: OrvaneSpacing.xLarge
            readonly property int columns: Math.max(1, Math.floor((width + spacing) / (400 + spacing)))
            readonly property real columnWidth: (width - (columns - 1) * spacing) / columns

            function relayout() {
                const heights = new Array(columns).fill(0)
                for (let i = 0; i < children.length; ++i) {
                    const section = children[i]
                    const column = heights.indexOf(Math.min(...heights))
                    section.width = columnWidth
                    section.x = column * (columnWidth + spacing)
                    section.y = heights[column]
                    heights[column] += section.height + spacing
                }
                height = Math.max(0, Math.max(...heights) - spacing)
            }

            x: OrvaneSpacing.xLarge
            y: header.y + header.height + OrvaneSpacing.xLarge
            width: page.width - 2 * OrvaneSpacing.xLarge
            onColumnWidthChanged: Qt.callLater(relayout)
            Component.onCompleted: relayout()

            Section {
                title: "Farger"
                Grid {
                    width: parent.width
                    columns: 2
                    columnSpacing: OrvaneSpacing.large
                    rowSpacing: OrvaneSpacing.xSmall
                    Repeater {
                        model: ["background", "textPrimary", "surface", "text", "border", "divider", "surfaceMuted",
                                "textStrong", "surfaceSubtle", "textSecondary", "accent", "canvas", "accentSoft",
                                "textTertiary", "danger", "onAccent", "link", "success", "warning", "statusLive",
                                "statusFailed", "iconMuted", "systemRed", "systemOrange", "systemGreen", "systemBlue",
                                "systemPurple", "systemPink", "systemTeal", "systemIndigo", "systemBrown",
                                "secondaryLabel", "tertiaryLabel", "quaternaryLabel", "controlBorder", "knob",
                                "paused"]
                        Row {
                            required property string modelData
                            spacing: OrvaneSpacing.small
                            width: (parent.width - OrvaneSpacing.large) / 2
                            Rectangle {
                                width: 18; height: 18; radius: 4
                                color: OrvaneColor[modelData]
                                border.color: OrvaneColor.border
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 26
                                text: modelData
                                font: OrvaneFont.caption
                                color: OrvaneColor.textSecondary
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }

            Section {
                title: "Typografi"
                Text { text: "Display 32"; font: OrvaneFont.display; color: OrvaneColor.textPrimary }
                Text { text: "Tittel 24"; font: OrvaneFont.title; color: OrvaneColor.textPrimary }
                Text { text: "Overskrift 20, halvfet"; font: OrvaneFont.weighted(OrvaneFont.heading, Font.DemiBold); color: OrvaneColor.textPrimary }
                Text { text: "Stor tittel"; font: OrvaneFont.largeTitle; color: OrvaneColor.textStrong }
                Text { text: "Fremhevet"; font: OrvaneFont.headline; color: OrvaneColor.textStrong }
                Text { text: "Brødtekst: møtet ble tatt opp og notatet er klart."; font: OrvaneFont.body; color: OrvaneColor.textPrimary; width: parent.width; wrapMode: Text.WordWrap }
                Text { text: "Utrop: en kort forklaring under noe viktig."; font: OrvaneFont.callout; color: OrvaneColor.textSecondary; width: parent.width; wrapMode: Text.WordWrap }
                Text { text: "Bildetekst og små etiketter"; font: OrvaneFont.caption; color: OrvaneColor.textTertiary }
                Text { text: "Bildetekst 2"; font: OrvaneFont.caption2; color: OrvaneColor.textTertiary }
            }

            Section {
                title: "Tomme tilstander"
                Box {
                    height: 230
                    OrvaneEmptyState {
                        anchors.fill: parent
                        icon: "tray"
                        title: "Ingen notater ennå"
                        message: "Notater du lager, dukker opp her."
                        ctaLabel: "Nytt opptak"
                    }
                }
                Box {
                    height: 200
                    OrvaneEmptyState {
                        anchors.fill: parent
                        icon: "wifi.exclamationmark"
                        title: "Kunne ikke hente notatene"
                        error: "Tilkoblingen til tjenesten ble brutt."
                    }
                }
                Box {
                    height: 150
                    OrvaneScrollableEmptyState {
                        anchors.fill: parent
                        icon: "magnifyingglass"
                        title: "Ingen treff"
                        message: "Prøv et annet søkeord, eller se i alle mapper."
                        ctaLabel: "Vis alle"
                    }
                }
            }

            Section {
                title: "Status"
                Repeater {
                    model: [
                        { kind: StatusBadgeStyle.Neutral, symbol: "tray", label: "Tomt opptak" },
                        { kind: StatusBadgeStyle.InProgress, symbol: "record.circle.fill", label: "Tar opp" },
                        { kind: StatusBadgeStyle.Waiting, symbol: "pause.circle", label: "Pauset" },
                        { kind: StatusBadgeStyle.Failed, symbol: "exclamationmark.triangle", label: "Opptaket feilet" },
                        { kind: StatusBadgeStyle.Done, symbol: "checkmark.circle", label: "Klar" }
                    ]
                    Row {
                        required property var modelData
                        spacing: OrvaneSpacing.medium
                        StatusPill { kind: modelData.kind; symbol: modelData.symbol; label: modelData.label }
                        StatusBadgeLabel {
                            anchors.verticalCenter: parent.verticalCenter
                            kind: modelData.kind; symbol: modelData.symbol; label: modelData.label
                            originLabel: "iPhone"; originSymbol: "iphone"
                        }
                    }
                }
                Flow {
                    width: parent.width
                    spacing: OrvaneSpacing.small
                    OfflineIndicator {}
                    OrvaneBadge { text: "Ny"; tint: OrvaneColor.accent }
                    OrvaneBadge { text: "Delt"; tint: OrvaneColor.success }
                    OrvaneBadge { text: "Feil"; tint: OrvaneColor.danger }
                    OrvaneBadge { text: "En altfor lang etikett som kuttes"; tint: OrvaneColor.warning; width: 120 }
                }
                Flow {
                    width: parent.width
                    spacing: OrvaneSpacing.medium
                    Repeater {
                        model: 9
                        SpeakerBadge { required property int index; name: "Taler " + (index + 1); slot: index }
                    }
                }
            }

            Section {
                title: "Kort og brikker"
                SurfaceCard {
                    width: parent.width
                    Text { text: "Kort uten handling"; font: OrvaneFont.body; color: OrvaneColor.textPrimary }
                }
                SurfaceCard {
                    width: parent.width
                    tint: OrvaneColor.success
                    clickable: true
                    accessibleName: "Farget kort"
                    Text { text: "Farget kort som kan klikkes"; font: OrvaneFont.body; color: OrvaneColor.textPrimary }
                }
                SurfaceCard {
                    id: selectable
                    width: parent.width
                    clickable: true
                    selected: true
                    accessibleName: "Valgt kort"
                    onClicked: selected = !selected
                    Column {
                        spacing: OrvaneSpacing.xSmall
                        Text { text: "Valgt kort"; font: OrvaneFont.headline; color: OrvaneColor.textPrimary }
                        Text { text: "Klikk for å velge bort"; font: OrvaneFont.caption; color: OrvaneColor.textSecondary }
                    }
                }
                Flow {
                    width: parent.width
                    spacing: OrvaneSpacing.small
                    TagChip { text: "Møter"; count: 12 }
                    TagChip { text: "Arkiv"; count: 0 }
                    TagChip { text: "Uten mappe" }
                }
            }

            Section {
                title: "Knapper"
                Flow {
                    width: parent.width
                    spacing: OrvaneSpacing.small
                    OrvaneButton { text: "Avbryt" }
                    OrvaneButton { text: "Lagre"; prominent: true }
                    OrvaneButton { text: "Start opptak"; prominent: true; record: true }
                    OrvaneButton { text: "Slett"; destructive: true }
                    OrvaneButton { text: "Fjern"; destructiveCommand: true }
                    OrvaneIconButton { symbol: "ellipsis.circle"; Accessible.name: "Handlinger" }
                }
                Flow {
                    width: parent.width
                    spacing: OrvaneSpacing.small
                    OrvaneButton { text: "Avbryt"; enabled: false }
                    OrvaneButton { text: "Lagre"; prominent: true; enabled: false }
                    OrvaneButton { text: "Start opptak"; prominent: true; record: true; enabled: false }
                    OrvaneButton { text: "Slett"; destructive: true; enabled: false }
                    OrvaneButton { text: "Fjern"; destructiveCommand: true; enabled: false }
                }
            }

            Section {
                title: "Brytere og sidetopp"
                Flow {
                    width: parent.width
                    spacing: OrvaneSpacing.medium
                    OrvaneSwitch { checked: true; Accessible.name: "På" }
                    OrvaneSwitch { checked: false; Accessible.name: "Av" }
                    OrvaneSwitch { checked: true; enabled: false; Accessible.name: "På, låst" }
                    OrvaneSwitch { checked: false; enabled: false; Accessible.name: "Av, låst" }
                    OrvaneSwitch { text: "Lever lokalt"; checked: true }
                }
                Flow {
                    width: parent.width
                    spacing: OrvaneSpacing.medium
                    OrvaneCheckBox { text: "Skill mellom store og små bokstaver" }
                    OrvaneCheckBox { text: "Valgt"; checked: true }
                    OrvaneSlider { width: 160; from: 0; to: 10; value: 4; Accessible.name: "Posisjon" }
                }
                PageHeader {
                    width: parent.width
                    title: "Notater"
                    subtitle: "12 møter"
                    OrvaneButton { text: "Alle mapper" }
                }
            }

            Section {
                title: "Venting"
                Box {
                    height: 170
                    Loader {
                        anchors.fill: parent
                        active: window.freshPlaceholder
                        sourceComponent: TimeoutablePlaceholder {
                            symbol: "sparkles"
                            title: "Lager notat"
                            subtitle: "Notatet kommer av seg selv når dette er ferdig."
                        }
                    }
                }
                Box {
                    height: 230
                    TimeoutablePlaceholder {
                        anchors.fill: parent
                        symbol: "sparkles"
                        title: "Lager notat"
                    }
                }
            }

            Section {
                title: "Skrivefelt"
                OrvaneTextField {
                    width: parent.width
                    placeholderText: "Gi notatet en tittel"
                }
                OrvaneSearchField {
                    width: parent.width
                    placeholderText: "Søk i transkript…"
                }
                OrvaneComboBox {
                    model: ["Kunder", "Prosjekt Nord"]
                    Accessible.name: "Mål-mappe"
                }
                OrvaneTextArea {
                    width: parent.width
                    placeholderText: "Agenda"
                    text: "Pris og leveranse\nNeste steg"
                }
            }

            Section {
                title: "Tokenfelt"
                TokenFieldView {
                    id: participants
                    width: parent.width
                    placeholder: "Legg til deltakere"
                    tokens: ["Kari Nordmann", "ola@eksempel.no", "Styret"]
                    onTokensEdited: edited => participants.tokens = edited
                }
                TokenFieldView {
                    width: parent.width
                    placeholder: "Stikkord, skilt med komma"
                }
            }

            Section {
                title: "Maler"
                Box {
                    height: templates.implicitHeight + 2 * OrvaneSpacing.large
                    Flow {
                        id: templates
                        x: OrvaneSpacing.large
                        y: OrvaneSpacing.large
                        width: parent.width - 2 * OrvaneSpacing.large
                        spacing: OrvaneSpacing.large
                        Repeater {
                            model: [
                                { category: "meeting", name: "Ukemøte", icon: "person.2" },
                                { category: "dictation", name: "Diktat", icon: "mic" },
                                { category: "productivity", name: "Oppgaveliste", icon: "list.clipboard" },
                                { category: "communication", name: "E-post til kunde", icon: "" },
                                { category: "specialized", name: "Journalnotat", icon: "stethoscope" },
                                { category: "document", name: "Rapport (pekeren over)", icon: "doc.text", hover: true },
                                { category: "", name: "Egen mal", icon: "" }
                            ]
                            Column {
                                required property var modelData
                                spacing: OrvaneSpacing.xSmall
                                TemplateThumbnail {
                                    icon: modelData.icon
                                    category: modelData.category
                                    name: modelData.name
                                    isHovering: thumbHover.hovered || modelData.hover === true
                                    HoverHandler { id: thumbHover }
                                }
                                Text {
                                    width: 96
                                    text: modelData.name
                                    font: OrvaneFont.caption
                                    color: OrvaneColor.textSecondary
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignHCenter
                                }
                            }
                        }
                    }
                }
            }

            Section {
                title: "Ikoner"
                Grid {
                    width: parent.width
                    columns: 2
                    columnSpacing: OrvaneSpacing.large
                    rowSpacing: OrvaneSpacing.xSmall
                    Repeater {
                        model: gallery.symbols
                        Row {
                            required property string modelData
                            spacing: OrvaneSpacing.small
                            width: (parent.width - OrvaneSpacing.large) / 2
                            OrvaneIcon { name: modelData; color: OrvaneColor.textPrimary; width: 18; height: 18 }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 26
                                text: modelData
                                font: OrvaneFont.caption
                                color: OrvaneColor.textSecondary
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
        }
    }
}
