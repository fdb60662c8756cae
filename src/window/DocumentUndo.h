#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QUndoStack;
class RecordDocument;
class TF_tvMain;
class TStringGridX;
namespace velmora {
class RecordStore;
}

// The undo history of the document. It listens to the document's one road: the changes
// reported between the start and the end of a step (or a single change outside a step) become
// one undo step, pushed as already done. Undo and redo apply the step back through the road,
// so every other listener follows them. A load clears the history; the state last saved or
// opened is the stack's clean state, and the window's changed mark follows it on undo and redo.
class DocumentUndo : public QObject
{
    Q_OBJECT
  public:
    // Creates the history and its actions, which it adds to the window's edit menu.
    explicit DocumentUndo(TF_tvMain *window);
    ~DocumentUndo() override;

    QUndoStack *stack() const { return m_stack; }
    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }

    // The document as it is now has been written to its file.
    void setClean();

    // The commands: each first finishes an open cell edit, then moves one step and puts the
    // current cell on what the step changed.
    void undo();
    void redo();

  private:
    class Step;

    void stepBegun(const QString &name);
    void stepEnded();
    void cellChanged(TStringGridX *grid, int column, int row, const QString &oldText, const QString &newText);
    void recordInserted(TStringGridX *grid, int row);
    void recordRemoved(TStringGridX *grid, int row, const QStringList &cells);
    void recordsReplaced(TStringGridX *grid, velmora::RecordStore &previous);
    void documentReset();

    // The step that collects the reported changes: the open named step, or a new one named
    // fallbackName for a change outside any step.
    Step &collecting(const QString &fallbackName);
    // Pushes a single change made outside a step.
    void pushLoose();
    void updateActions();
    void showChange(const Step &step);

    TF_tvMain *m_window;
    RecordDocument *m_document;
    QUndoStack *m_stack;
    QAction *m_undo;
    QAction *m_redo;
    std::unique_ptr<Step> m_open;
    bool m_inNamedStep = false;
    // True while a step is applied back through the road: those reports are not new changes.
    bool m_applying = false;
};
