#pragma once

// When holding the hotkey counts as a dictation. A press starts the recording at once, so the
// first words are kept whatever comes next; but a modifier hotkey is also the start of every
// shortcut, and people hold Control a quarter to half a second before the letter of Ctrl+C or
// Ctrl+V (slow, deliberate typing at the end of that range). What the user sees and hears of a
// recording (the start sound, the pill, the tray icon) therefore waits until the key has been
// held this long with no other key: 100 ms past the slow end of a shortcut, so one typed at a
// person's pace leaves no trace; and a hold sounds at 0.6 s, which still comes before a speaker
// who waits for it has drawn breath (the recording runs meanwhile, so talking at once loses
// nothing). The dictation and the onboarding's practice step share it.
namespace HotkeyHold {

inline constexpr int confirmationMs = 600;

} // namespace HotkeyHold
