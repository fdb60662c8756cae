#pragma once

#include <QLineEdit>
#include <QList>

// The grid's in-place cell editor. With an edit mask it has exactly one position per field
// character: "0" positions take the digits 0-9 only, "c" positions any character (upper-cased
// after ">"); typing overwrites, Backspace and Delete blank without shifting, a blank reads as the
// mask's blank character, and a refused character beeps. Without a mask it is a plain line edit
// limited to maxLength(). Every change the user makes is reported by userEdited().
class TInplaceEdit : public QLineEdit
{
    Q_OBJECT
  public:
    explicit TInplaceEdit(QWidget *parent = nullptr);

    // Sets mask, text (fitted to the mask's positions) and limit, as when placed on a cell;
    // the whole text is selected. Text set this way is not a user edit.
    void place(const QString &editMask, const QString &text, int limit);
    bool isMasked() const { return !m_positions.isEmpty(); }
    // A text field's mask (">...") or no mask: the field takes input-method input; a numeric
    // field takes its keys directly.
    static bool MaskTakesInputMethod(const QString &editMask);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    int positionCount() const { return int(m_positions.size()); }

  signals:
    void userEdited(const QString &text);
    // Keys the grid handles while the editor is open (Enter, Up, Down, Page Up/Down, Escape, F2).
    void gridKey(QKeyEvent *event);
    void focusLost(Qt::FocusReason reason);
    void tabPressed(bool forward);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    struct Position
    {
        bool digit; // "0": digits only; otherwise any character
        bool upper; // after ">": letters become capitals
    };

    // Tests c against position pos; returns the character to store or a null QChar if refused.
    QChar accept(int pos, QChar c) const;
    // The user's edits, each followed by userEdited() when the text changed.
    void typeText(const QString &text);
    void pasteText(const QString &text);
    // The text with the selected positions blanked, and where typed or pasted text goes in.
    QString textWithSelectionBlanked(int *insertAt) const;
    void blankSelection();
    void blankAt(int pos);
    void cutSelection();
    void undoLast();
    void applyUserText(const QString &text, int cursor);
    void pasteFromClipboard();

    QList<Position> m_positions;
    QChar m_blank = QLatin1Char(' ');
    QString m_undoText;
    int m_undoCursor = 0;
    bool m_hasUndo = false;
    // Ends the composition on screen without storing it, and makes the input method drop it too.
    void cancelComposition();

    // The selection a running composition covers, given back when it is committed or given up.
    int m_composeStart = 0;
    int m_composeLength = 0;
    // The composition on screen.
    QString m_preedit;
};
