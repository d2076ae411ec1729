// Extraction from the explorer's tree beyond one file at a time: "Extract
// folder..." on a container or directory node, "Extract to ZIP..." on any
// node, and the files a drag of file nodes hands to a file manager.
#pragma once

#include <memory>

#include <QList>
#include <QString>

#include "browser/node_object.h"
#include "extraction/options.h"

class QMimeData;
class QTemporaryDir;
class QTreeWidgetItem;
class QWidget;

namespace ondrel {

class TFormInfo;

// Asks for a folder, extracts the tree below node (a container or a
// directory) into it with options, under a progress box whose button stops
// the export between two files, then shows the summary: in a message box,
// or in the information window when some entries could not be extracted.
// Errors that stop the whole export (the folder cannot be made, invalid
// options) are raised.
void RunFolderExtraction(QWidget* parent, const TQlwaTreeViewNodeObject& node, ExtractOptions& options,
                         TFormInfo* info);

// Asks for an archive's name through the save dialog (proposing caption,
// the node's caption, followed by ".zip") and writes node into it under the
// same progress box as the folder extraction: a stopped run leaves no
// archive. The summary is shown as for the folder extraction.
void RunZipExtraction(QWidget* parent, const TQlwaTreeViewNodeObject& node, const QString& caption, TFormInfo* info);

// The files of a drag: each file node's data written by ExportFile with the
// options in force into a temporary folder, which lives until the next drag
// or the end of the program.
class DragExport {
public:
    DragExport();
    ~DragExport();

    // The mime data of a drag of items: text/uri-list of the files written
    // for the file nodes among them (the data file, and the Q-emuLator file
    // when the options make one; a qlay.dir is not handed over, since
    // dropping it would replace the one in the target folder). Nothing when
    // no item is a file. Errors of reading or writing are raised.
    std::unique_ptr<QMimeData> Build(const QList<QTreeWidgetItem*>& items, ExtractOptions& options);
    // The folder of the last drag; empty before the first.
    QString folder() const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace ondrel
