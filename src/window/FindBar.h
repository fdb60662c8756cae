#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QComboBox;
class QLabel;
class RecordDocument;
class QLineEdit;
class QPushButton;
class QToolButton;
class TF_tvMain;
class TStringGridX;
namespace velmora {
class RecordStore;
}

// The find bar under the grids: finds cells of all four grids, or of one column, that contain
// the typed text after the same normalisation as typing into that cell (katakana, half width,
// capitals in text fields; ASCII digits in numeric fields). The current cell of the grid holding
// the match moves there. The number of matches is counted once per query and kept until the
// document changes.
class FindBar : public QWidget
{
    Q_OBJECT
  public:
    // Creates the bar (hidden) under the window's grids and its actions in the edit menu.
    explicit FindBar(TF_tvMain *window);
    ~FindBar() override;

    QLineEdit *textEdit() const { return m_text; }
    QComboBox *scopeBox() const { return m_scope; }
    QString countText() const;
    QString noteText() const;

    // Opens the bar with the keyboard in its text field.
    void open();
    // Moves to the next or previous match; false when there is none.
    bool findNext();
    bool findPrevious();
    // Hides the bar and gives the keyboard back to the grid.
    void closeBar();

    // The text a field of the given kind would hold after the user typed text into it, without
    // padding or cutting; empty when nothing of text can stand in such a field.
    static QString normalisedText(const QString &text);
    static QString normalisedNumber(const QString &text);

  protected:
    void keyPressEvent(QKeyEvent *event) override;

  private:
    // A cell in the order of the search: grid (0 header .. 3 end), grid row (1-based), column.
    struct Cell
    {
        int grid = 0;
        int row = 0;
        int column = 0;
        auto operator<=>(const Cell &) const = default;
    };
    // What one needle is searched for in one grid: the columns it may match, and the span of
    // the record those columns cover.
    struct Needle
    {
        QString text;
        QByteArray bytes; // code page 932 single bytes; empty when text has none
        quint32 columns = 0;
        int spanBegin = 0;
        int spanEnd = 0;
        // The needle's byte that is rarest in the grid's records: the search looks for it.
        int anchor = 0;
    };
    struct GridQuery
    {
        TStringGridX *grid = nullptr;
        QList<Needle> needles;
        QList<int> offsets;
        QList<int> ends;
        QList<qint8> columnAt; // the column of each character of a record of field lengths
    };

    bool find(bool forward);
    void prepareQuery();
    void buildScopes();
    void forgetCounts();
    quint32 rowMatches(const GridQuery &query, int row) const;
    // The first match after (or before) from, in the order of the search, without wrapping.
    std::optional<Cell> scan(const Cell &from, bool forward) const;
    void showMatch(const Cell &cell, bool keyboardToGrid);
    void trackFocus(QWidget *now);

    TF_tvMain *m_window;
    // The document's road, kept from the start: focus changes still arrive while the window is
    // being destroyed, when its members can no longer be read.
    RecordDocument *m_document;
    QLineEdit *m_text;
    QComboBox *m_scope;
    QPushButton *m_next;
    QPushButton *m_previous;
    QLabel *m_count;
    QLabel *m_note;
    QToolButton *m_close;

    // The query in force; rebuilt when the text or the scope changes.
    bool m_queryReady = false;
    std::array<GridQuery, 4> m_queries;
    QList<int> m_scopeGrids;
    mutable QByteArray m_buffer;
    // The count of the query and the match last shown (with its place among them), kept until
    // the query or the document changes.
    bool m_counted = false;
    int m_total = 0;
    std::optional<Cell> m_shown;
    int m_shownIndex = 0;
    // The first search of a query may stop on the current cell itself.
    bool m_fresh = true;
    TStringGridX *m_grid = nullptr;
};
