// Benchmarks of the explorer's tree, offscreen: '*' (expand-all) over a
// container of 5,000 and 50,000 files in folders of 100, and the expansion
// of one folder of 100 entries in a fresh tree and in one that already
// holds 50,000 items. Each costs in proportion to what it lists: the
// ratio of the two '*' runs stays near 10, and the two expansions alike.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include <QApplication>
#include <QTreeWidget>

#include "browser/application.h"
#include "browser/mainform.h"
#include "container/source.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// Reads from bytes held elsewhere, so that each round need not copy them.
class SharedSource : public ByteSource {
public:
    explicit SharedSource(const Bytes& bytes) : bytes_(bytes) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override {
        if (offset >= bytes_.size()) return 0;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - offset));
        std::memcpy(dst, bytes_.data() + offset, count);
        return count;
    }
    std::uint64_t size() const override { return bytes_.size(); }

private:
    const Bytes& bytes_;
};

// files files of a few bytes, in folders of 100 under the root.
Bytes treeOf(int files) {
    Geometry g;
    g.sectorsPerCluster = 16;
    ImageBuilder b(g);
    for (int f = 0; f < files / 100; ++f) {
        const auto dir = b.addDir(b.root(), "folder" + std::to_string(f));
        for (int i = 0; i < 100; ++i) b.addFile(dir, "File" + std::to_string(i) + "_txt", "x");
    }
    return b.build();
}

QTreeWidgetItem* addContainer(TForm1& form, const Bytes& image) {
    auto* item = new TQlwaTreeItem(form.tree(),
                                   std::make_unique<TQlwaTreeViewNodeObject>(std::make_unique<SharedSource>(image)));
    item->setText(0, "bench.win");
    new QTreeWidgetItem(item);  // the placeholder
    return item;
}

void ExpandAll(benchmark::State& state) {
    const Bytes image = treeOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ExplorerWindows windows = CreateExplorerWindows();
        windows.Form1->show();
        QTreeWidgetItem* root = addContainer(*windows.Form1, image);
        state.ResumeTiming();
        windows.Form1->ExpandAllBelow(root);
        QApplication::processEvents();  // the tree lays out and paints what it shows
        state.PauseTiming();
        windows = ExplorerWindows();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ExpandAll)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// One folder of 100 entries expanded, in a tree holding range(0) items
// already (expanded).
void ExpandOneFolder(benchmark::State& state) {
    const Bytes big = treeOf(static_cast<int>(state.range(0)) + 100);
    ExplorerWindows windows = CreateExplorerWindows();
    windows.Form1->show();
    QTreeWidgetItem* root = addContainer(*windows.Form1, big);
    windows.Form1->ExpandNode(root);
    for (int i = 0; i + 1 < root->childCount(); ++i) root->child(i)->setExpanded(true);
    QApplication::processEvents();
    QTreeWidgetItem* last = root->child(root->childCount() - 1);
    for (auto _ : state) {
        last->setExpanded(true);
        QApplication::processEvents();
        state.PauseTiming();
        last->setExpanded(false);
        for (QTreeWidgetItem* child : last->takeChildren()) const std::unique_ptr<QTreeWidgetItem> gone(child);
        new QTreeWidgetItem(last);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(ExpandOneFolder)->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
