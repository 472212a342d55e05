#pragma once
// What the owner-drawn controls tell assistive technology (screen readers, AT-SPI on Linux):
// Qt describes its standard widgets itself, ours draw everything themselves and would be
// anonymous. One accessible interface per control class, handed out by a factory that the
// toolkit's controls install when the first of them is made.
#include <QAccessible>
#include <QString>

class QObject;
class QWidget;

// Installs the toolkit's accessible interfaces (once; every themed control calls it).
void Accessible_Install();

// Makes a plain widget without a class of its own (a painted text, an icon) read as `role`
// with the name `name`: a message's text reads as static text, its icon as a graphic.
void Accessible_Describe(QWidget* widget, QAccessible::Role role, const QString& name);

// Tells assistive technology that `object` changed: its name (a caption, a status), its value,
// or its state (only the flags set in `changed`); an alert announces its text at once.
void Accessible_NameChanged(QObject* object);
void Accessible_ValueChanged(QObject* object, double value);
void Accessible_StateChanged(QObject* object, QAccessible::State changed);
void Accessible_Alert(QObject* object);
