/*
 * Skips an equal text; otherwise sets it and shows its start.
 */
#include "platform/gui/edittext.h"

#include <QLineEdit>

void SetEditControlText(QLineEdit* edit, const QString& text)
{
    if (edit->text() == text)
        return;
    edit->setText(text);
    edit->setCursorPosition(0);
}
