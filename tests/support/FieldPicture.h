#pragma once
// What a numeric field looks like when it shows a text: a plain line edit
// of its style, colours, font, alignment, state and size showing that text
// from its start.

#include <QImage>
#include <QLineEdit>

inline QImage plainFieldPicture(const QLineEdit& field, const QString& text)
{
    QLineEdit plain;
    plain.setStyle(field.style());
    plain.setPalette(field.palette());
    plain.setFont(field.font());
    plain.setAlignment(field.alignment());
    plain.setEnabled(field.isEnabled());
    plain.resize(field.size());
    plain.setText(text);
    plain.setCursorPosition(0);
    return plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QImage fieldPicture(QWidget& field)
{
    return field.grab().toImage().convertToFormat(QImage::Format_RGB32);
}
