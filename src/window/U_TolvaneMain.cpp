#include "U_TolvaneMain.h"

#include "AboutBox.h"
#include "BankCodeToolTips.h"
#include "BankNamesCommand.h"
#include "CheckPanel.h"
#include "DocumentUndo.h"
#include "ElidedStatusLabel.h"
#include "ExchangeCommands.h"
#include "FieldNumber.h"
#include "FindBar.h"
#include "InplaceEdit.h"
#include "MenuFocusReturn.h"
#include "Messages.h"
#include "RecordDocument.h"
#include "RecordFile.h"
#include "RecordLayout.h"
#include "RecordWriter.h"
#include "ResultTools.h"
#include "StringGridX.h"
#include "TotalsDisplay.h"
#include "TrailerRecompute.h"
#include "U_CharConverter.h"
#include "VisualStyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QSessionManager>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using namespace velmora;

namespace {

QString bareFileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// The dialog shows only the bare name next time; it opens in the file's folder, so that the name
// stands for the same file, as the desktop's dialogs reopen the folder used last.
void rememberInDialog(QFileDialog *dialog, const QString &path)
{
    dialog->setDirectory(QFileInfo(path).absolutePath());
    dialog->selectFile(bareFileName(path));
}

// The first of the families that is installed, at the given pixel size. One family, not a
// list: style-sheet font resolution keeps a single family but drops a family list.
QFont fontOf(const QStringList &families, int pixelSize)
{
    QFont font;
    const QStringList installed = QFontDatabase::families();
    // The last family is a generic one that the font configuration always resolves.
    font.setFamily(families.last());
    for (const QString &family : families) {
        if (installed.contains(family)) {
            font.setFamily(family);
            break;
        }
    }
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

TF_tvMain::TF_tvMain(const QStringList &arguments, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("F_tvMain"));
    setWindowTitle(QStringLiteral("Velmora"));
    setFont(fontOf({QStringLiteral("MS Gothic"), QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"),
                    QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("monospace")},
                   12));
    resize(1008, 729);

    createActions();
    createGrids();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(true);
    m_statusLabel = new ElidedStatusLabel(StatusBar1);
    m_statusLabel->setObjectName(QStringLiteral("StatusText"));
    StatusBar1->addWidget(m_statusLabel, 1);
    setStatusBar(StatusBar1);

    OpenDialog1 = new QFileDialog(this, QStringLiteral("全銀協形式ファイル（口座振替）を指定してください"));
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    SaveDialog1 = new QFileDialog(this, QStringLiteral("保存ファイル名を指定してください"));
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    for (QFileDialog *dialog : {OpenDialog1, SaveDialog1}) {
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setNameFilter(QStringLiteral("*.txt"));
        dialog->setDefaultSuffix(QStringLiteral("txt"));
        dialog->setSizeGripEnabled(true);
        dialog->resize(900, 560);
        // The name column takes the room; size, type and date are as wide as their contents.
        if (auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
            QHeaderView *header = details->header();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int section = 1; section < header->count(); ++section)
                header->setSectionResizeMode(section, QHeaderView::ResizeToContents);
        }
        // No completion pop-up under the typed name: on X11, accepting the dialog while it is up
        // leaves the keyboard with the hidden dialog, and the next keys the user types are lost.
        if (auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            nameEdit->setCompleter(nullptr);
    }

    connect(qApp, &QGuiApplication::commitDataRequest, this, &TF_tvMain::onCommitDataRequest);
    Exchange = new ExchangeCommands(this);

    Undo = new DocumentUndo(this);
    new FindBar(this);
    new CheckPanel(this);
    Results = new ResultTools(this);

    FormCreate(arguments);

    // Features beyond the record grids; each adds its own actions and displays, and follows the
    // document from the state the creation step left.
    new TotalsDisplay(this);
    new TrailerRecompute(this);
    new BankNamesCommand(this);
    BankCodeToolTips::install(this);
    new AboutBox(this);
}

TF_tvMain::~TF_tvMain()
{
    // An editor still open loses its focus while the child widgets are destroyed; by then this
    // window's members are gone, so the grids must no longer reach its handlers.
    for (TStringGridX *grid : {sg_header, sg_data, sg_trailer, sg_end})
        disconnect(grid, nullptr, this, nullptr);
}

void TF_tvMain::createActions()
{
    InitVelmoraResources();
    for (int i = 0; i < 8; ++i)
        ImageList1.append(QIcon(QStringLiteral(":/images/image%1.svg").arg(i)));

    auto makeAction = [this](const char *name, const QString &caption, int image,
                             void (TF_tvMain::*handler)()) {
        auto *action = new QAction(ImageList1.at(image), caption, this);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this,
                [this, handler] { RunGuarded(this, [&] { (this->*handler)(); }); });
        return action;
    };
    A_Open = makeAction("A_Open", QStringLiteral("開く(&O)"), 4, &TF_tvMain::A_OpenExecute);
    A_Save = makeAction("A_Save", QStringLiteral("保存(&S)"), 3, &TF_tvMain::A_SaveExecute);
    A_SaveAs = makeAction("A_SaveAs", QStringLiteral("名前を付けて保存(&A)"), 7, &TF_tvMain::A_SaveAsExecute);
    A_AddRow = makeAction("A_AddRow", QStringLiteral("行追加(&A)"), 5, &TF_tvMain::A_AddRowExecute);
    A_DelRow = makeAction("A_DelRow", QStringLiteral("行削除(&D)"), 6, &TF_tvMain::A_DelRowExecute);
    // The desktop's usual file shortcuts beside the access keys; the menus show them.
    A_Open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    A_Save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    A_SaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // A hint's short part is the tooltip, its long part the status-bar text.
    A_AddRow->setToolTip(QStringLiteral("行追加"));
    A_AddRow->setStatusTip(QStringLiteral("データレコードの一番下に行を追加します"));
    A_DelRow->setToolTip(QStringLiteral("行削除"));
    A_DelRow->setStatusTip(QStringLiteral("データレコードの選択されている行を削除します。"));

    ActionMainMenuBar1 = new QMenuBar(this);
    ActionMainMenuBar1->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    ActionMainMenuBar1->setFont(fontOf(
        {QStringLiteral("Yu Gothic UI"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")}, 12));
    ActionMainMenuBar1->setFixedHeight(25);
    FileMenu = ActionMainMenuBar1->addMenu(QStringLiteral("ファイル(&F)"));
    FileMenu->addActions({A_Open, A_Save, A_SaveAs});
    EditMenu = ActionMainMenuBar1->addMenu(QStringLiteral("編集(&E)"));
    EditMenu->addActions({A_AddRow, A_DelRow});
    ViewMenu = ActionMainMenuBar1->addMenu(QStringLiteral("表示(&V)"));
    ToolMenu = ActionMainMenuBar1->addMenu(QStringLiteral("ツール(&T)"));
    for (QMenu *menu : {FileMenu, EditMenu, ViewMenu, ToolMenu}) {
        menu->setFont(ActionMainMenuBar1->font());
        menu->setToolTipsVisible(true);
    }
    setMenuBar(ActionMainMenuBar1);
    new MenuFocusReturn(this, ActionMainMenuBar1);

    ActionToolBar1 = new QToolBar(this);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setFont(fontOf({QStringLiteral("Tahoma"), QStringLiteral("IPAPGothic"),
                                    QStringLiteral("IPAGothic"), QStringLiteral("sans-serif")},
                                   11));
    ActionToolBar1->setFixedHeight(26);
    ActionToolBar1->setMovable(false);
    ActionToolBar1->setFloatable(false);
    ActionToolBar1->setIconSize(QSize(16, 16));
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ActionToolBar1->toggleViewAction()->setEnabled(false);
    ActionToolBar1->addAction(A_Open);
    ActionToolBar1->addAction(A_Save);
    ActionToolBar1->addSeparator();
    ActionToolBar1->addAction(A_AddRow);
    ActionToolBar1->addAction(A_DelRow);
    addToolBar(Qt::TopToolBarArea, ActionToolBar1);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void TF_tvMain::createGrids()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto makeGrid = [this, layout](const char *name, int height) {
        auto *grid = new TStringGridX(this);
        grid->setObjectName(QLatin1String(name));
        // Set on each grid, not only inherited from the window: the style sheet keeps explicit fonts.
        grid->setFont(font());
        if (height > 0)
            grid->setFixedHeight(height);
        layout->addWidget(grid, height > 0 ? 0 : 1);
        return grid;
    };
    sg_header = makeGrid("sg_header", 78);
    sg_data = makeGrid("sg_data", 0);
    sg_trailer = makeGrid("sg_trailer", 86);
    sg_end = makeGrid("sg_end", 86);
    sg_header->setSelectionMode(QAbstractItemView::SingleSelection);
    setCentralWidget(central);
    setTabOrder(sg_header, sg_data);
    setTabOrder(sg_data, sg_trailer);
    setTabOrder(sg_trailer, sg_end);
    Document = new RecordDocument(sg_header, sg_data, sg_trailer, sg_end, this);

    connect(sg_header, &TStringGridX::OnGetEditMask, this, &TF_tvMain::sg_headerGetEditMask);
    connect(sg_data, &TStringGridX::OnGetEditMask, this, &TF_tvMain::sg_dataGetEditMask);
    connect(sg_trailer, &TStringGridX::OnGetEditMask, this, &TF_tvMain::sg_trailerGetEditMask);
    connect(sg_end, &TStringGridX::OnGetEditMask, this, &TF_tvMain::sg_endGetEditMask);
    connect(sg_header, &TStringGridX::OnGetEditText, this, &TF_tvMain::sg_headerGetEditText);
    connect(sg_data, &TStringGridX::OnGetEditText, this, &TF_tvMain::sg_dataGetEditText);
    connect(sg_trailer, &TStringGridX::OnGetEditText, this, &TF_tvMain::sg_trailerGetEditText);
    connect(sg_end, &TStringGridX::OnGetEditText, this, &TF_tvMain::sg_endGetEditText);
    connect(sg_header, &TStringGridX::OnSetEditTextEX, this, &TF_tvMain::sg_headerSetEditTextEX);
    connect(sg_data, &TStringGridX::OnSetEditTextEX, this, &TF_tvMain::sg_dataSetEditTextEX);
    connect(sg_trailer, &TStringGridX::OnSetEditTextEX, this, &TF_tvMain::sg_trailerSetEditTextEX);
    connect(sg_end, &TStringGridX::OnSetEditTextEX, this, &TF_tvMain::sg_endSetEditTextEX);
}

void TF_tvMain::FormCreate(const QStringList &arguments)
{
    openfilename.clear();
    isChanged = false;
    isOsShutdown = false;

    setUpGrid(sg_header, headerLayout(), lenh, maskh);
    setUpGrid(sg_data, dataLayout(), lend, maskd);
    setUpGrid(sg_trailer, trailerLayout(), lent, maskt);
    setUpGrid(sg_end, endLayout(), lene, maske);

    // The command-line file: only the first argument counts; a missing one is ignored silently.
    if (!arguments.isEmpty() && QFileInfo(arguments.first()).isFile())
        RunGuarded(this, [&] { LoadFromTxtFile(arguments.first()); });

    setAcceptDrops(true);
}

void TF_tvMain::setUpGrid(TStringGridX *grid, const RecordLayout &layout, QList<int> &lengths,
                          QStringList &masks)
{
    const int count = layout.fieldCount();
    grid->SetColCount(count);
    grid->SetRowCount(2);
    const QStringList titles = layout.titleText.split(QLatin1Char(','));
    for (int c = 0; c < count; ++c)
        grid->SetCells(c, 0, titles.value(c));
    lengths = layout.lengths;
    grid->SetFieldLengths(lengths);
    for (int c = 0; c < count; ++c)
        grid->SetColWidths(c, 6 * lengths.at(c) + 20);
    masks = layout.masks();
    const QStringList blank = BlankCells(masks, lengths);
    for (int c = 0; c < count; ++c)
        grid->SetCells(c, 1, blank.at(c));
    for (const auto &[column, value] : layout.fixedValues)
        grid->SetCells(column, 1, value);
    grid->SetCurrentCell(0, 1);
}

QString TF_tvMain::statusText() const
{
    return m_statusLabel->text();
}

void TF_tvMain::setStatusText(const QString &text)
{
    m_statusLabel->setText(text);
}

bool TF_tvMain::LoadFromTxtFile(const QString &path)
{
    BusyCursor busy;
    LoadedRecords records;
    const ReadResult result = ReadRecordFile(path, &records);
    if (result.status == ReadResult::Failed)
        throw VelmoraError(result.error);
    if (result.status == ReadResult::NotAccepted)
        return false;
    // By position: the first line is the header, the last the end record, the one before it the
    // trailer, and every line between them a data record.
    LoadLine(sg_header, lenh, records.header, 1);
    LoadLine(sg_end, lene, records.end, 1);
    LoadLine(sg_trailer, lent, records.trailer, 1);
    sg_data->ReplaceRecords(records.data);
    // The previous records now sit in the loader's store; release them at once.
    records.data.clear();
    records.data.squeeze();
    openfilename = path;
    // Save As opens in the folder of the document, wherever the program was started.
    SaveDialog1->setDirectory(QFileInfo(path).absolutePath());
    Document->reportReset();
    return true;
}

void TF_tvMain::LoadLine(TStringGridX *grid, const QList<int> &lengths, const QString &line, int row)
{
    grid->SetRowCount(row + 1);
    const QStringList cells = CutRecordLine(line, lengths);
    for (int c = 0; c < cells.size(); ++c)
        grid->SetCells(c, row, cells.at(c));
}

bool TF_tvMain::SaveToTxtFile(const QString &path)
{
    BusyCursor busy;
    QString error;
    SaveCounts counts;
    if (!WriteRecordFile(path, sg_header->Records(), sg_data->Records(), sg_trailer->Records(),
                         sg_end->Records(), &error, &counts))
        throw VelmoraError(error);
    // A file the bank will not take is saved all the same, and the status text says why.
    setStatusText(path + QStringLiteral(" ファイルを保存しました") + SaveWarningText(counts));
    Undo->setClean();
    isChanged = false;
    return true;
}

void TF_tvMain::finishCellEdits()
{
    for (TStringGridX *grid : {sg_header, sg_data, sg_trailer, sg_end})
        grid->FinishEditing();
}

void TF_tvMain::A_OpenExecute()
{
    finishCellEdits();
    if (isChanged && !AskYesNo(this, QStringLiteral("内容が変更されていますが保存せずに読み込みします。")))
        return;
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    const QString path = OpenDialog1->selectedFiles().first();
    // The dialog stays in the chosen file's folder, so the name it keeps stands for that file
    // also when it shows the name bare.
    OpenDialog1->setDirectory(QFileInfo(path).absolutePath());
    if (LoadFromTxtFile(path)) {
        openfilename = path;
        setStatusText(QStringLiteral("ファイルの読み込みが完了しました"));
        setWindowTitle(QStringLiteral("Velmora ") + bareFileName(path));
        isChanged = false;
    } else {
        setStatusText(QStringLiteral("指定したファイルは全銀協形式ファイルではありません"));
    }
    rememberInDialog(OpenDialog1, path);
}

void TF_tvMain::A_SaveExecute()
{
    finishCellEdits();
    if (openfilename.isEmpty()) {
        A_SaveAsExecute();
        return;
    }
    SaveToTxtFile(openfilename);
}

void TF_tvMain::A_SaveAsExecute()
{
    finishCellEdits();
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty())
        return;
    const QString path = SaveDialog1->selectedFiles().first();
    SaveDialog1->setDirectory(QFileInfo(path).absolutePath());
    SaveToTxtFile(path);
    openfilename = path;
    rememberInDialog(SaveDialog1, path);
    setWindowTitle(QStringLiteral("Velmora ") + bareFileName(openfilename));
}

void TF_tvMain::A_AddRowExecute()
{
    finishCellEdits();
    QStringList cells;
    for (int c = 0; c < 14; ++c) {
        const bool numeric = maskd.at(c).startsWith(QLatin1Char('0'));
        cells.append(QString(lend.at(c), numeric ? QLatin1Char('0') : QLatin1Char(' ')));
    }
    cells[0] = QStringLiteral("2");
    cells[6] = QStringLiteral("1");
    DocumentStep step(Document, QStringLiteral("行追加"));
    Document->insertRecord(sg_data, sg_data->RowCount(), cells);
    isChanged = true;
}

void TF_tvMain::A_DelRowExecute()
{
    finishCellEdits();
    // With the filter on, the view may show no record to delete.
    if (sg_data->RowCount() <= 2 || !sg_data->currentIndex().isValid())
        return;
    if (!AskYesNo(this, QStringLiteral("削除します。よろしいですか？")))
        return;
    // Only the current cell's row goes; the rows below move up in order, no cell is normalised.
    DocumentStep step(Document, QStringLiteral("行削除"));
    Document->removeRecord(sg_data, sg_data->Row());
    isChanged = true;
}

void TF_tvMain::WMDropFiles(const QStringList &paths)
{
    if (paths.size() != 1)
        return;
    finishCellEdits();
    if (isChanged && !AskYesNo(this, QStringLiteral("内容が変更されていますが保存せずに読み込みします。")))
        return;
    const QString path = paths.first();
    if (LoadFromTxtFile(path)) {
        openfilename = path;
        setWindowTitle(QStringLiteral("Velmora ") + bareFileName(openfilename));
        isChanged = false;
    }
}

void TF_tvMain::dragEnterEvent(QDragEnterEvent *event)
{
    // Only files of this machine can be opened; several of them are taken and refused on the drop.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() &&
        std::all_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); }))
        event->acceptProposedAction();
}

void TF_tvMain::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    QStringList paths;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            return;
        paths.append(url.toLocalFile());
    }
    event->acceptProposedAction();
    // The drop is answered at once; the questions and the load run after the desktop's drag ends.
    QMetaObject::invokeMethod(
        this, [this, paths] { RunGuarded(this, [&] { WMDropFiles(paths); }); }, Qt::QueuedConnection);
}

void TF_tvMain::FormCloseQuery(bool &CanClose)
{
    finishCellEdits();
    if (isOsShutdown || !isChanged)
        CanClose = true;
    else
        CanClose = AskYesNo(this, QStringLiteral("内容が変更されていますが終了してもよろしいですか？"));
}

void TF_tvMain::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    RunGuarded(this, [&] { FormCloseQuery(canClose); });
    event->setAccepted(canClose);
}

void TF_tvMain::onCommitDataRequest(QSessionManager &)
{
    WMQueryEndSettion();
}

void TF_tvMain::WMQueryEndSettion()
{
    // The session may end without a question. The flag lasts only until the user works in the
    // window again, so a log-off that was called off cannot later discard changes silently.
    isOsShutdown = true;
    qApp->installEventFilter(this);
    bool canClose = true;
    FormCloseQuery(canClose);
}

bool TF_tvMain::eventFilter(QObject *watched, QEvent *event)
{
    if (isOsShutdown && watched->isWidgetType()) {
        const QEvent::Type type = event->type();
        const bool inWindow = static_cast<QWidget *>(watched)->window() == this;
        if (inWindow && (type == QEvent::KeyPress || type == QEvent::MouseButtonPress ||
                         (type == QEvent::WindowActivate && watched == this))) {
            isOsShutdown = false;
            qApp->removeEventFilter(this);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TF_tvMain::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        ApplicationEvents1Hint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TF_tvMain::ApplicationEvents1Hint(const QString &hint)
{
    // The status bar follows the hint only when the hint really changes, so a command's message
    // stays while the pointer moves over places without a hint.
    if (hint == m_hint)
        return;
    m_hint = hint;
    setStatusText(hint);
}

void TF_tvMain::closeInputMethod(TStringGridX *grid, const QStringList &masks, int column)
{
    TInplaceEdit *editor = grid->InplaceEditor();
    if (!editor)
        return;
    // A numeric field takes no input-method input at all, so keys arrive as plain digits whatever
    // mode the input method is in; a text field takes it again. Hints alone are not enough: some
    // input methods ignore them.
    const bool text = masks.value(column).startsWith(QLatin1Char('>'));
    editor->setInputMethodHints(text ? Qt::ImhNone
                                     : Qt::ImhDigitsOnly | Qt::ImhLatinOnly | Qt::ImhPreferLatin);
    editor->setAttribute(Qt::WA_InputMethodEnabled, text);
    if (editor->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
}

void TF_tvMain::commitCell(TStringGridX *grid, const QList<int> &lengths, const QStringList &masks,
                           int column, int row)
{
    if (column >= 0 && column < grid->ColCount() && row >= 1 && row < grid->RowCount()) {
        const QString origin = grid->TakeEditOrigin(column, row);
        const QString text = grid->Cells(column, row);
        const QString fixed = masks.at(column).startsWith(QLatin1Char('>'))
                                  ? ConvertFieldText(text, lengths.at(column))
                                  : ConvertFieldNumber(text, lengths.at(column));
        grid->SetCells(column, row, fixed);
        DocumentStep step(Document, QStringLiteral("セル編集"));
        Document->reportCell(grid, column, row, origin, fixed);
    }
    isChanged = true;
}

void TF_tvMain::sg_headerGetEditMask(TStringGridX *, int ACol, int, QString &Value)
{
    Value = maskh.value(ACol);
}
void TF_tvMain::sg_dataGetEditMask(TStringGridX *, int ACol, int, QString &Value)
{
    Value = maskd.value(ACol);
}
void TF_tvMain::sg_trailerGetEditMask(TStringGridX *, int ACol, int, QString &Value)
{
    Value = maskt.value(ACol);
}
void TF_tvMain::sg_endGetEditMask(TStringGridX *, int ACol, int, QString &Value)
{
    Value = maske.value(ACol);
}

void TF_tvMain::sg_headerGetEditText(TStringGridX *Sender, int ACol, int, QString &)
{
    closeInputMethod(Sender, maskh, ACol);
}
void TF_tvMain::sg_dataGetEditText(TStringGridX *Sender, int ACol, int, QString &)
{
    closeInputMethod(Sender, maskd, ACol);
}
void TF_tvMain::sg_trailerGetEditText(TStringGridX *Sender, int ACol, int, QString &)
{
    closeInputMethod(Sender, maskt, ACol);
}
void TF_tvMain::sg_endGetEditText(TStringGridX *Sender, int ACol, int, QString &)
{
    closeInputMethod(Sender, maske, ACol);
}

void TF_tvMain::sg_headerSetEditTextEX(TStringGridX *Sender, int ACol, int ARow, const QString &)
{
    commitCell(Sender, lenh, maskh, ACol, ARow);
}
void TF_tvMain::sg_dataSetEditTextEX(TStringGridX *Sender, int ACol, int ARow, const QString &)
{
    commitCell(Sender, lend, maskd, ACol, ARow);
}
void TF_tvMain::sg_trailerSetEditTextEX(TStringGridX *Sender, int ACol, int ARow, const QString &)
{
    commitCell(Sender, lent, maskt, ACol, ARow);
}
void TF_tvMain::sg_endSetEditTextEX(TStringGridX *Sender, int ACol, int ARow, const QString &)
{
    commitCell(Sender, lene, maske, ACol, ARow);
}
