#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// Deflating each page's content stream is near half of a long batch, and Qt does it on the
// painting thread as it writes each page. While a StoredStreams lives on a thread, what that
// thread deflates is written stored (deflate level 0, a zlib header of 78 01): Qt's pages come
// out at once, and a Follower reading the file as Qt writes it (or deflateFile, run by the
// rewrite after it) deflates those streams on worker threads to the same bytes Qt would have
// written.
class StoredStreams {
public:
    StoredStreams();
    ~StoredStreams();
    StoredStreams(const StoredStreams&) = delete;
    StoredStreams& operator=(const StoredStreams&) = delete;

    // Whether this thread wrote a stored stream since the last call; clears it.
    static bool takeWritten();

    // Qt's plain file (objects, one classic xref) written anew with every stored stream
    // deflated at Qt's level, front to back: a fixed window of objects is handed to the
    // workers and written in order, so what is held does not grow with the file. A file in
    // another form, or a stream that is not a stored one, stays as it is (it reads the same).
    // False, with `error`, only when the new file could not be saved.
    // `edit`, when given, sees the data of each stored stream that holds its `mark` before it
    // is deflated, on the worker threads, and returns true with `edited` set to put other data
    // in its place.
    struct Edit {
        QByteArray mark;
        std::function<bool(QByteArrayView data, QByteArray& edited)> apply;
        explicit operator bool() const { return bool(apply); }
    };
    static bool deflateFile(const QString& path, QString* error = nullptr, const Edit& edit = {});

    // The same pass run while Qt still writes the file: made once Qt has opened it, it reads
    // each object as it comes and deflates on its own threads while the pages are drawn.
    // finish(), once Qt has closed the file, checks every object against the table Qt wrote
    // last and, when `keep` (if given) agrees too, puts the new file in its place; false
    // leaves the file as Qt wrote it (for deflateFile). Dropped unfinished, it leaves the file
    // alone. `edit` is applied as deflateFile applies it, while Qt writes.
    class Follower {
    public:
        explicit Follower(const QString& path, Edit edit = {});
        ~Follower();
        Follower(const Follower&) = delete;
        Follower& operator=(const Follower&) = delete;
        bool finish(const std::function<bool()>& keep = {});

    private:
        struct State;
        std::unique_ptr<State> d;
    };
};
