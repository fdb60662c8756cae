#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class TStringGridX;
namespace velmora {
class RecordStore;
}

// The one road for every change of the document. The grids hold the records; every feature
// that changes a cell or a record does it through here, and everything that follows the
// document (undo, live totals, the live check, filters) listens to the signals here.
//
// Changes may be grouped into one named step (a command that fills many cells): between
// beginStep and endStep every change belongs to that step. A change outside a step is a step
// of its own.
class RecordDocument : public QObject
{
    Q_OBJECT
  public:
    RecordDocument(TStringGridX *header, TStringGridX *data, TStringGridX *trailer, TStringGridX *end,
                   QObject *parent = nullptr);

    TStringGridX *header() const { return m_header; }
    TStringGridX *data() const { return m_data; }
    TStringGridX *trailer() const { return m_trailer; }
    TStringGridX *end() const { return m_end; }
    // The four grids by index in file order: 0 header, 1 data, 2 trailer, 3 end.
    TStringGridX *grid(int index) const;
    // The index of one of the four grids.
    int indexOf(const TStringGridX *grid) const;

    // Writes a cell (row >= 1) and reports it; writing the text it already holds reports nothing.
    void setCell(TStringGridX *grid, int column, int row, const QString &text);
    // Reports a cell that the grid's own editor has already written: oldText is what it held
    // before the edit. Equal texts report nothing.
    void reportCell(TStringGridX *grid, int column, int row, const QString &oldText, const QString &newText);
    // Inserts a record before row (>= 1; RowCount() appends) holding cells, and reports it.
    void insertRecord(TStringGridX *grid, int row, const QStringList &cells);
    // Removes record row (>= 1) and reports it with the cells it held.
    void removeRecord(TStringGridX *grid, int row);
    // Replaces every record of the grid by records and reports it: listeners rebuild what they
    // know of that grid. records then holds the previous ones, unless a listener took them (the
    // undo history keeps them for its step).
    void replaceRecords(TStringGridX *grid, velmora::RecordStore &records);
    // The whole document was replaced (a file was loaded): listeners start again from the grids.
    void reportReset();

    // Groups the changes until the matching endStep into one step named name. Steps nest: only
    // the outermost one counts.
    void beginStep(const QString &name);
    void endStep();
    bool inStep() const { return m_stepDepth > 0; }

  signals:
    void stepBegun(const QString &name);
    void stepEnded();
    void cellChanged(TStringGridX *grid, int column, int row, const QString &oldText, const QString &newText);
    void recordInserted(TStringGridX *grid, int row);
    void recordRemoved(TStringGridX *grid, int row, const QStringList &cells);
    // previous holds the records the grid had; a listener may take them out of it.
    void recordsReplaced(TStringGridX *grid, velmora::RecordStore &previous);
    void documentReset();

  private:
    TStringGridX *m_header;
    TStringGridX *m_data;
    TStringGridX *m_trailer;
    TStringGridX *m_end;
    int m_stepDepth = 0;
};

// Groups the changes made during its lifetime into one step.
class DocumentStep
{
  public:
    DocumentStep(RecordDocument *document, const QString &name) : m_document(document)
    {
        m_document->beginStep(name);
    }
    ~DocumentStep() { m_document->endStep(); }
    DocumentStep(const DocumentStep &) = delete;
    DocumentStep &operator=(const DocumentStep &) = delete;

  private:
    RecordDocument *m_document;
};
