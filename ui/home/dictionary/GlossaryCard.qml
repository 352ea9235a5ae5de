import QtQuick
import QtQuick.Layouts
import Orvella.Design
import Orvella.Ui

// Glossary import (placeholder until the card is built): a titled empty card.
CardModifier {
    required property SettingsTab page
    required property QtObject card

    SectionHeader { title: "Glossary import" }
}
