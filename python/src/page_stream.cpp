#include "python/src/page_stream.h"

#include "base/result.h"
#include "host/render_plan.h"
#include "host/render_workers.h"
#include "python/src/page_transfer.h"

#include <algorithm>
#include <utility>

namespace pybinding {

namespace {

// At most this many finished pages wait for next() before the rendering
// thread waits in turn, so that a long document is never held whole.
constexpr size_t kPagesAhead = 2;

// Thrown from the sink when the stream was closed: ends the range load.
struct Stopped {};

std::vector<host::WorkerShare> sharesOf(const StreamSettings& settings, int32_t workers) {
    const std::vector<host::PageResolution> resolutions(
        settings.pages.size(),
        host::PageResolution{settings.load.xResolution, settings.load.yResolution});
    return host::planShares(settings.pages, resolutions, settings.postScript, std::max(workers, 1));
}

} // namespace

PageStream::PageStream(host::Document document, StreamSettings settings)
    : document_(std::move(document)), settings_(std::move(settings)),
      inWorkers_(settings_.workers > 0) {
    if (settings_.pages.empty()) {
        done_ = true;
        return;
    }
    if (inWorkers_) {
        folder_ = std::make_unique<PrivateFolder>();
        thread_ = std::thread([this] { renderInWorkers(); });
    } else {
        thread_ = std::thread([this] { renderInThread(); });
    }
}

PageStream::~PageStream() {
    close();
}

void PageStream::close() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        ready_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    folder_.reset();
}

void PageStream::finish(std::exception_ptr failure) {
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
        failure_ = std::move(failure);
    }
    changed_.notify_all();
}

void PageStream::renderInThread() {
    class Sink : public host::PageSink {
      public:
        Sink(PageStream& stream, const host::WorkerShare& share) : stream_(stream), share_(share) {}
        void pageRendered(int32_t page, host::Bitmap& bitmap) override {
            if (!std::binary_search(share_.pages.begin(), share_.pages.end(), page)) {
                return;
            }
            PageImage image = PageImage::copyOf(page, bitmap);
            std::unique_lock lock(stream_.mutex_);
            stream_.changed_.wait(
                lock, [this] { return stream_.stopping_ || stream_.ready_.size() < kPagesAhead; });
            if (stream_.stopping_) {
                throw Stopped{};
            }
            stream_.ready_.push_back(std::move(image));
            lock.unlock();
            stream_.changed_.notify_all();
        }

      private:
        PageStream& stream_;
        const host::WorkerShare& share_;
    };
    try {
        for (const host::WorkerShare& share : sharesOf(settings_, 1)) {
            Sink sink(*this, share);
            for (const host::PageRun& run : share.runs) {
                document_.renderRange(run.first, run.last, settings_.load, sink);
            }
        }
        finish(nullptr);
    } catch (const Stopped&) {
        finish(nullptr);
    } catch (...) {
        finish(std::current_exception());
    }
}

void PageStream::renderInWorkers() {
    try {
        const std::string& folder = folder_->path();
        const std::vector<host::WorkerShare> shares = sharesOf(settings_, settings_.workers);
        // About the bytes of the largest raster: the first page's size in
        // points at the resolution asked for, 4 bytes a pixel.
        host::LoadOptions points = settings_.load;
        points.xResolution = points.yResolution = 72;
        const host::PageInfo first = document_.describe(settings_.pages.front(), points);
        const int64_t rasterBytes = int64_t{first.width} * settings_.load.xResolution / 72 *
                                    (int64_t{first.height} * settings_.load.yResolution / 72) * 4;
        std::vector<host::RenderWorker> workers;
        for (size_t index = 0; index < shares.size(); ++index) {
            const host::WorkerShare& share = shares[index];
            host::RenderWorker worker;
            worker.timeoutSeconds =
                settings_.timeoutSeconds * host::pagesInterpreted(share, settings_.postScript);
            worker.rasterBytes = rasterBytes;
            for (const int32_t page : share.pages) {
                worker.outputs.emplace_back(page, pageFileName(folder, page));
            }
            worker.job = [this, &share, &folder, index](const host::PageReporter& reporter) {
                class Sink : public host::PageSink {
                  public:
                    Sink(const host::WorkerShare& share, const std::string& folder,
                         const host::PageReporter& reporter)
                        : share_(share), folder_(folder), reporter_(reporter) {}
                    void pageRendered(int32_t page, host::Bitmap& bitmap) override {
                        if (!std::binary_search(share_.pages.begin(), share_.pages.end(), page)) {
                            return;
                        }
                        if (!writePageFile(pageFileName(folder_, page), page, bitmap)) {
                            throw host::Error(kResultWriteFailed.code(), "write", {}, page,
                                              "page " + std::to_string(page) +
                                                  " could not be handed back from its worker");
                        }
                        reporter_.finished(page);
                    }

                  private:
                    const host::WorkerShare& share_;
                    const std::string& folder_;
                    const host::PageReporter& reporter_;
                } sink(share, folder, reporter);
                try {
                    for (const host::PageRun& run : share.runs) {
                        document_.renderRange(run.first, run.last, settings_.load, sink);
                    }
                } catch (const host::Error& error) {
                    writeFailureFile(failureFileName(folder, index), error);
                    return host::kWorkerFailed;
                } catch (...) {
                    return host::kWorkerFailed;
                }
                return host::kWorkerSucceeded;
            };
            workers.push_back(std::move(worker));
        }
        std::string reported;
        const int status = host::runRenderWorkers(
            workers,
            [&reported](const std::string& message) {
                if (reported.empty()) {
                    reported = message;
                }
            },
            [this](int32_t page) {
                {
                    const std::lock_guard lock(mutex_);
                    filed_.insert(page);
                }
                changed_.notify_all();
            });
        if (status == host::kWorkerSucceeded) {
            finish(nullptr);
            return;
        }
        // The worker's own failure when it wrote one, else what the workers
        // reported (a signal, the time running out).
        for (size_t index = 0; index < shares.size(); ++index) {
            if (std::optional<host::Error> error =
                    takeFailureFile(failureFileName(folder, index))) {
                finish(std::make_exception_ptr(*error));
                return;
            }
        }
        finish(std::make_exception_ptr(
            host::Error(kResultNoMemory.code(), "fltLoadRange", {}, 0,
                        reported.empty() ? "the rendering process failed" : reported)));
    } catch (...) {
        finish(std::current_exception());
    }
}

std::optional<PageImage> PageStream::next() {
    std::unique_lock lock(mutex_);
    if (handedOut_ >= settings_.pages.size() || stopping_) {
        return std::nullopt;
    }
    if (!inWorkers_) {
        changed_.wait(lock, [this] { return !ready_.empty() || done_; });
        if (ready_.empty()) {
            if (failure_) {
                std::rethrow_exception(std::exchange(failure_, nullptr));
            }
            return std::nullopt;
        }
        PageImage image = std::move(ready_.front());
        ready_.pop_front();
        ++handedOut_;
        lock.unlock();
        changed_.notify_all();
        return std::move(image).normalised(settings_.gray);
    }
    const int32_t page = settings_.pages[handedOut_];
    changed_.wait(lock, [this, page] { return filed_.count(page) != 0 || done_; });
    if (filed_.count(page) == 0) {
        if (failure_) {
            std::rethrow_exception(std::exchange(failure_, nullptr));
        }
        return std::nullopt;
    }
    ++handedOut_;
    lock.unlock();
    return takePageFile(pageFileName(folder_->path(), page)).normalised(settings_.gray);
}

} // namespace pybinding
