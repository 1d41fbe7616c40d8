// SPDX-License-Identifier: AGPL-3.0-or-later
#include "python/src/page_stream.h"

#include "base/result.h"
#include "host/render_page_sections.h"
#include "host/render_plan.h"
#include "host/render_selected_pages.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace pybinding {

namespace {

// At most this many finished pages wait for next() before the rendering
// thread waits in turn, so that a long document is never held whole.
constexpr size_t kPagesAhead = 2;

// Thrown from the sink when the stream was closed: ends the range load.
struct Stopped {};

// The failure of a stream cancelled between two pages, in the filter's
// words for a cancelled load.
host::Error cancelledBetweenPages(int32_t page) {
    return host::Error(kResultLoadStopped.code(), "fltLoadRange", {}, page,
                       "the load was cancelled");
}

// The whole list as one share: its runs are the range loads.
host::WorkerShare shareOf(const StreamSettings& settings) {
    const std::vector<host::PageResolution> resolutions(
        settings.pages.size(),
        host::PageResolution{settings.load.xResolution, settings.load.yResolution});
    return host::planShares(settings.pages, resolutions, settings.postScript, 1).front();
}

// For a PostScript document whose comments count and give its pages, the
// runs after a gap get programs of their own pages, so that no run
// interprets the pages it skips; one entry a run, null where the run keeps
// the document's own program.
std::vector<std::shared_ptr<const host::SelectedPages>>
runPrograms(const host::Document& document, const StreamSettings& settings,
            std::vector<host::WorkerShare>& shares) {
    if (!settings.postScript || !document.pageCountDeclared(settings.load)) {
        return {};
    }
    const std::optional<host::PageSections> sections = host::readPageSections(document);
    if (!sections) {
        return {};
    }
    return host::selectRunPages(document, *sections, shares).front();
}

} // namespace

PageStream::PageStream(host::Document document, StreamSettings settings)
    : document_(std::move(document)), settings_(std::move(settings)) {
    if (settings_.pages.empty()) {
        done_ = true;
        return;
    }
    thread_ = std::thread([this] { render(); });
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
}

void PageStream::cancel() {
    std::unique_lock lock(mutex_);
    if (done_ || stopping_) {
        return;
    }
    cancelled_ = true;
    ready_.clear();
    changed_.notify_all();
    // A cancel that reaches the rendering thread before its load has begun
    // stops nothing (the filter keeps none for a later load): it is made
    // again until a load takes it or the rendering has seen the flag and
    // ended.
    while (canceller_ && !done_ && !canceller_->cancel()) {
        changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
}

void PageStream::finish(std::exception_ptr failure) {
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
        failure_ = std::move(failure);
    }
    changed_.notify_all();
}

void PageStream::render() {
    class Sink : public host::PageSink {
      public:
        Sink(PageStream& stream, const host::WorkerShare& share) : stream_(stream), share_(share) {}
        void pageRendered(int32_t page, host::Bitmap& bitmap) override {
            if (!std::binary_search(share_.pages.begin(), share_.pages.end(), page)) {
                return;
            }
            PageImage image = PageImage::copyOf(page, bitmap);
            std::unique_lock lock(stream_.mutex_);
            stream_.changed_.wait(lock, [this] {
                return stream_.stopping_ || stream_.cancelled_ ||
                       stream_.ready_.size() < kPagesAhead;
            });
            if (stream_.stopping_) {
                throw Stopped{};
            }
            if (stream_.cancelled_) {
                throw cancelledBetweenPages(page);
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
        host::setRenderLimits(settings_.limits);
        if (settings_.cancellable) {
            const std::lock_guard lock(mutex_);
            canceller_ = host::RenderCanceller::ofThisThread();
        }
        std::vector<host::WorkerShare> shares{shareOf(settings_)};
        const std::vector<std::shared_ptr<const host::SelectedPages>> programs =
            runPrograms(document_, settings_, shares);
        const host::WorkerShare& share = shares.front();
        Sink sink(*this, share);
        for (size_t i = 0; i < share.runs.size(); ++i) {
            const host::PageRun& run = share.runs[i];
            if (const std::lock_guard lock(mutex_); cancelled_) {
                throw cancelledBetweenPages(run.first);
            }
            if (i < programs.size() && programs[i] != nullptr) {
                (void)programs[i]->render(settings_.load, sink);
            } else {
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

std::optional<PageImage> PageStream::next() {
    std::unique_lock lock(mutex_);
    if (handedOut_ >= settings_.pages.size() || stopping_) {
        return std::nullopt;
    }
    changed_.wait(lock, [this] { return (!ready_.empty() && !cancelled_) || done_; });
    if (cancelled_) {
        // Once: the stream ends after it.
        stopping_ = true;
        if (failure_) {
            std::rethrow_exception(std::exchange(failure_, nullptr));
        }
        throw cancelledBetweenPages(0);
    }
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

} // namespace pybinding
