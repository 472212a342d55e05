/*
 * Gives the toolkit's owner-drawn controls accessible interfaces through one factory, and sends
 * change notifications to assistive technology. Qt asks ToolkitFactory with a class name and
 * object. The factory answers for themed buttons, progress bars, panels and hint windows. It also
 * answers for plain QWidgets that Accessible_Describe marked with a dynamic role property, and for
 * plain top-level widgets. Accessible_Install must run before those widgets are queried;
 * Accessible_Describe calls it itself. The four notify functions do nothing while no assistive
 * client is active.
 */
#include "toolkit/gui_accessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "toolkit/gui_hint_window.h"
#include "toolkit/gui_themed_button.h"
#include "toolkit/gui_themed_control.h"
#include "toolkit/gui_themed_progress.h"

namespace {

// Dynamic property written by Accessible_Describe and read back by the factory as the role number;
// the factory reads it only when Qt asks with the class name "QWidget".
constexpr const char* kRoleProperty = "kx_accessible_role";

// A themed button: a push button, or a check box when it toggles. Its children (a replaced
// button kept hidden inside it) are no part of what it says.
// (QAccessibleWidget is its own action interface.)
class themed_button_access final : public QAccessibleWidget {
 public:
  explicit themed_button_access(kx_themed_button* button)
      : QAccessibleWidget(button, QAccessible::Button) {}

  kx_themed_button* Button() const { return static_cast<kx_themed_button*>(widget()); }

  // A positive group_index makes the button a toggle, so it reads as a check box; state() and
  // nothing else uses the same test for checkable.
  QAccessible::Role role() const override {
    return Button()->group_index > 0 ? QAccessible::CheckBox : QAccessible::Button;
  }

  QString text(QAccessible::Text t) const override {
    const kx_themed_button* b = Button();
    switch (t) {
      case QAccessible::Name:
        // An explicit accessible name wins; otherwise the caption is passed through
        // Caption_WithoutMnemonic.
        if (!b->accessibleName().isEmpty()) return b->accessibleName();
        return Caption_WithoutMnemonic(b->Caption());
      case QAccessible::Description:
        if (!b->accessibleDescription().isEmpty()) return b->accessibleDescription();
        return b->toolTip();
      case QAccessible::Accelerator:
        return b->KeyText();
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const kx_themed_button* b = Button();
    // Pressing either the main part or the drop part counts as pressed.
    s.pressed = b->State() == kx_state_pressed || b->DropState() == kx_state_pressed;
    if (b->group_index > 0) {
      s.checkable = true;
      s.checked = b->Down();
      // A toggle reports checked from Down() instead, so a button left down is not read as one
      // being held.
      s.pressed = false;
    }
    // Only split buttons have the arrow menu, matching the extra action in actionNames().
    s.hasPopup = b->ButtonMode() == kx_button_split;
    return s;
  }

  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QStringList actionNames() const override {
    QStringList names{pressAction()};
    // The show-menu action exists only where state() reports hasPopup, so both stay in step.
    if (Button()->ButtonMode() == kx_button_split) names << showMenuAction();
    return names;
  }

  QString localizedActionDescription(const QString& name) const override {
    if (name == showMenuAction()) return QStringLiteral("Opens the menu of the arrow");
    return QAccessibleWidget::localizedActionDescription(name);
  }

  void doAction(const QString& name) override {
    kx_themed_button* b = Button();
    // Actions on a disabled button are dropped silently.
    if (!b->isEnabled()) return;
    // Later, from the event loop: the command may open a modal dialog, and the assistive
    // technology waits for this call to return.
    QPointer<kx_themed_button> guard(b);
    // The zero-delay timer is tied to the button, and the QPointer check skips the call if the
    // button is gone when it fires.
    if (name == pressAction())
      QTimer::singleShot(0, b, [guard] {
        if (guard) guard->Click();
      });
    else if (name == showMenuAction())
      QTimer::singleShot(0, b, [guard] {
        if (guard) guard->DropDown();
      });
  }

  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction() && !Button()->KeyText().isEmpty()) return {Button()->KeyText()};
    // The menu binding is fixed text, not read from the button.
    if (name == showMenuAction()) return {QStringLiteral("Alt+Down")};
    return {};
  }
};

// The themed progress bar: a progress bar from 0 to 100 whose text is "42.5%".
class themed_progress_access final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit themed_progress_access(kx_themed_progress* progress)
      : QAccessibleWidget(progress, QAccessible::ProgressBar) {}

  kx_themed_progress* Progress() const { return static_cast<kx_themed_progress*>(widget()); }

  // Exposes the value interface so clients can read currentValue and the range, not only the text.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    // The spoken value is the control's own percent text rather than a number formatted here.
    if (t == QAccessible::Value) return Progress()->PercentText();
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    return s;
  }

  // Position() is scaled by 100 to fit the 0 to 100 range: a position of 0.425 reports 42.5.
  QVariant currentValue() const override { return Progress()->Position() * 100.0; }
  // Ignored on purpose: the bar is read-only, as state() says.
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return 100.0; }
  QVariant minimumValue() const override { return 0.0; }
  // One tenth of a percent, the resolution of text such as "42.5%".
  QVariant minimumStepSize() const override { return 0.1; }
};

// The widgets a themed panel holds, without the surface it paints its background with.
QWidgetList PanelChildren(const QWidget* panel) {
  QWidgetList list;
  for (QObject* o : panel->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // Child windows and the kx_themed_surface background are left out, so only real content is
    // listed.
    if (w && !w->isWindow() && !qobject_cast<kx_themed_surface*>(w)) list.append(w);
  }
  return list;
}

// Every call rebuilds the list from PanelChildren, so childCount, child and indexOfChild always
// agree on the same order.
class themed_panel_access final : public QAccessibleWidget {
 public:
  explicit themed_panel_access(kx_themed_panel* panel)
      : QAccessibleWidget(panel, QAccessible::Pane) {}

  int childCount() const override { return static_cast<int>(PanelChildren(widget()).size()); }
  QAccessibleInterface* child(int index) const override {
    const QWidgetList list = PanelChildren(widget());
    // An index outside the current list gives null.
    if (index < 0 || index >= list.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(list.at(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // A missing interface or object gives -1; so does a non-widget object, because the cast yields
    // null and indexOf finds nothing.
    if (!child || !child->object()) return -1;
    return static_cast<int>(
        PanelChildren(widget()).indexOf(qobject_cast<QWidget*>(child->object())));
  }
};

// The information balloon: an alert whose name is its text.
class hint_access final : public QAccessibleWidget {
 public:
  explicit hint_access(kx_hint_window* hint) : QAccessibleWidget(hint, QAccessible::AlertMessage) {}

  QString text(QAccessible::Text t) const override {
    const auto* hint = static_cast<const kx_hint_window*>(widget());
    // Name and description both return the balloon text, so a reader gets it whichever it asks
    // for.
    if (t == QAccessible::Name || t == QAccessible::Description)
      return QString::fromStdString(hint->Text());
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* ToolkitFactory(const QString& classname, QObject* object) {
  // Only widgets are handled; any other object gets null.
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (classname == QLatin1String("kx_themed_button"))
    return new themed_button_access(static_cast<kx_themed_button*>(widget));
  if (classname == QLatin1String("kx_themed_progress"))
    return new themed_progress_access(static_cast<kx_themed_progress*>(widget));
  if (classname == QLatin1String("kx_themed_panel"))
    return new themed_panel_access(static_cast<kx_themed_panel*>(widget));
  if (classname == QLatin1String("kx_hint_window"))
    return new hint_access(static_cast<kx_hint_window*>(widget));
  // Plain widgets are matched by the class name "QWidget"; a set role property takes precedence
  // over the window check below.
  if (classname == QLatin1String("QWidget")) {
    const QVariant role = widget->property(kRoleProperty);
    if (role.isValid())
      return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
    // A window made from a plain widget is a window (a frame), not an anonymous filler.
    if (widget->isWindow()) return new QAccessibleWidget(widget, QAccessible::Window);
  }
  // Null leaves the object to other factories or to Qt's own interfaces.
  return nullptr;
}

}  // namespace

void Accessible_Install() {
  // A static flag, so repeated calls from every control register the factory only once.
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(ToolkitFactory);
}

void Accessible_Describe(QWidget* widget, QAccessible::Role role, const QString& name) {
  Accessible_Install();
  // Stored as an int in the property; the factory casts it back to a role.
  widget->setProperty(kRoleProperty, static_cast<int>(role));
  widget->setAccessibleName(name);
}

void Accessible_NameChanged(QObject* object) {
  // Skipped when no assistive client listens, so frequent updates cost nothing.
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(object, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

void Accessible_ValueChanged(QObject* object, double value) {
  if (!QAccessible::isActive()) return;
  // Carries the new value itself, not just a notice that something changed.
  QAccessibleValueChangeEvent event(object, value);
  QAccessible::updateAccessibility(&event);
}

void Accessible_StateChanged(QObject* object, QAccessible::State changed) {
  if (!QAccessible::isActive()) return;
  // Only the flags set in changed are reported as changed.
  QAccessibleStateChangeEvent event(object, changed);
  QAccessible::updateAccessibility(&event);
}

void Accessible_Alert(QObject* object) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(object, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}
