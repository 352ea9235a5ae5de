import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Voice isolation (placeholder until the card is built): a titled empty card.
CardModifier {
    required property SettingsTab page
    required property QtObject card

    SectionHeader { title: "Voice isolation" }
}
