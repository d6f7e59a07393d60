// Work that takes long (a key derivation, a copy of the database) run on a worker thread
// while the calling thread's event loop goes on turning.
#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace util {

// Runs `work` on a worker thread of the global pool and completes with its answer. `work`
// is copied to that thread: it must not refer to anything the caller may destroy meanwhile.
template <class T, class F> QCoro::Task<T> onWorker(F work) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work] {
        promise->addResult(work());
        promise->finish();
    });
    const T answer = co_await future;
    co_return answer;
}

} // namespace util
