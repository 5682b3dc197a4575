#pragma once
// Putting a text into a one-line edit as an edit control takes a new text.
#include <QString>

class QLineEdit;

// Sets the edit's text when it differs from what the edit holds (an equal
// text is left alone, so the cursor stays where the user put it) and shows
// a new text from its first character, as an edit control does: a long text
// in a narrow field shows its beginning, not its end.
void SetEditControlText(QLineEdit* edit, const QString& text);
