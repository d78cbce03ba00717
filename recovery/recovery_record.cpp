// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "recovery/recovery_record.h"

#include "recovery/record_cells.h"

#include "matrix/umatr.h"

#include <sqlite3.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <variant>

namespace symmatrix::recovery {

namespace {

// The record's layout; a record of another is not read.
constexpr int formatVersion = 1;
// takeLock and removeFiles cut this suffix off a record's path and put lockSuffix in its place, so
// 5-ab.record is guarded by 5-ab.lock. Paths handed to them must end in it.
constexpr const char* recordSuffix = ".record";
constexpr const char* lockSuffix = ".lock";
// A whole copy is written in pieces of about this many bytes.
constexpr std::size_t chunkBytes = std::size_t(4) << 20;

// Stored in the base table and covered by its sum, so the numbers must not be reassigned. readBase
// accepts 0 to 2, and a further kind has to widen that check.
enum class BaseKind : int { Blank = 0, File = 1, Copy = 2 };
// Stored in the step table. rebuild replays a step by this number and refuses one it has no case
// for.
enum class StepKind : int { Cells = 0, Clear = 1, Resize = 2, ZeroEmpties = 3 };
// A base's chunk that holds the cells the file would not give back.
constexpr int nonNumbersRow = -1;

// Wall-clock time rather than a steady clock, because findRecords compares times written by
// different runs of the program.
std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// --- SQLite, thinly -------------------------------------------------------

// A failure of SQLite or of the system under it; what() tells it in Russian,
// without saying where ("на диске нет места").
class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure of the record's writing that says where: its folder, its files.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What SQLite's code rc on db tells, in Russian: the system's error code where
// the failure came from the system, else SQLite's own. SQLite does not always
// keep the system's code, so each call starts with errno cleared, and errno is
// what that call's failed system call left, when it left anything.
std::string sqlReason(sqlite3* db, int rc, int errnoAfter)
{
    // SQLite's extended codes keep the primary code in their low byte, so the switch below works
    // on either form.
    const int primary = rc & 0xff;
    const bool fromSystem = primary == SQLITE_IOERR || primary == SQLITE_FULL ||
                            primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
    if (fromSystem) {
        // db can be null here: opening may fail before SQLite has a handle to ask, and then errno
        // is the one source left.
        const int err = db && sqlite3_system_errno(db) != 0 ? sqlite3_system_errno(db) : errnoAfter;
        if (err != 0) return systemReason(err);
    }
    switch (primary) {
    case SQLITE_FULL:
        return systemReason(ENOSPC);
    case SQLITE_IOERR:
        return systemReason(EIO);
    case SQLITE_NOMEM:
        return systemReason(ENOMEM);
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
        return systemReason(EACCES);
    case SQLITE_CANTOPEN:
        return "файл не открыть";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "файл занят";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        return "файл повреждён";
    case SQLITE_ERROR:
    case SQLITE_SCHEMA:
        return "таблицы не того вида";
    default:
        return "ошибка SQLite " + std::to_string(rc);
    }
}

// Owns one prepared statement and turns SQLite's failures into SqlError. It must be gone before
// its Database closes, because sqlite3_close refuses a connection that still has unfinalized
// statements.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db)
    {
        errno = 0;
        // A throw here skips the destructor, but nothing leaks: sqlite3_prepare_v2 leaves stmt_
        // null when it fails.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, while the columns read by integer and blob count from 0.
    Statement& bind(int i, std::int64_t v)
    {
        if (sqlite3_bind_int64(stmt_, i, v) != SQLITE_OK) fail();
        return *this;
    }
    // Texts are bound as blobs too. A view with null data binds NULL, as writeBase does for a base
    // without a file; an empty std::string has non-null data and binds a blob of length 0, which
    // the NOT NULL data columns accept.
    Statement& bind(int i, std::string_view blob)
    {
        // SQLITE_STATIC: the bytes live until the step is done.
        if (sqlite3_bind_blob64(stmt_, i, blob.data(), blob.size(), SQLITE_STATIC) != SQLITE_OK)
            fail();
        return *this;
    }
    // True while a row is there.
    bool step()
    {
        errno = 0;
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail();
        return false;
    }
    // For statements that return no rows. The reset and the cleared bindings make the statement
    // ready for its next row and drop its pointers to the bytes bound, which may be freed after
    // this.
    void run()
    {
        step();
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    // The view belongs to SQLite and ends with the next step, reset or finalize, so a caller that
    // needs it longer copies it. A NULL and a blob of length 0 both come back as an empty view.
    std::string_view blob(int col) const
    {
        const void* p = sqlite3_column_blob(stmt_, col);
        const int n = sqlite3_column_bytes(stmt_, col);
        return p ? std::string_view(static_cast<const char*>(p), std::size_t(n))
                 : std::string_view();
    }
    bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

private:
    [[noreturn]] void fail() const
    {
        // errno is copied first, since the calls that follow may overwrite it.
        const int err = errno;
        throw SqlError(sqlReason(db_, sqlite3_extended_errcode(db_), err));
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Opened without SQLite's own mutex, so one thread at a time may use the connection. The
// recorder's is used by its thread, and by ~Recorder after that thread has been joined.
class Database {
public:
    Database(const std::string& path, int flags)
    {
        errno = 0;
        const int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const int err = errno;
            // The message is built before the close, because it asks db_ for the code. SQLite may
            // hand out a handle even when opening fails, and that handle has to be closed too.
            const std::string message =
                sqlReason(db_, db_ ? sqlite3_extended_errcode(db_) : rc, err);
            sqlite3_close(db_);
            throw SqlError(message);
        }
        sqlite3_extended_result_codes(db_, 1);
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const char* sql)
    {
        errno = 0;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            const int err = errno;
            throw SqlError(sqlReason(db_, sqlite3_extended_errcode(db_), err));
        }
    }
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Every write is durable once its transaction ends: the WAL is synced at each
// commit, and a power cut loses at most the transaction under way.
void setDurable(Database& db)
{
    db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=OFF;");
    // A whole copy's transaction makes the WAL as large as the copy; once it
    // is in the database the WAL is cut back rather than kept at that size.
    db.exec("PRAGMA journal_size_limit=67108864;");
}

// Ids grow with each insert, so ORDER BY id gives steps and chunks in the order they were written;
// the two indexes serve that order for a single grid.
constexpr const char* schema = R"(
CREATE TABLE meta(key TEXT PRIMARY KEY, value);
CREATE TABLE base(grid INTEGER PRIMARY KEY, kind INTEGER NOT NULL, cols INTEGER NOT NULL,
    rows INTEGER NOT NULL, path BLOB, device INTEGER, inode INTEGER, size INTEGER,
    modified INTEGER, sum INTEGER NOT NULL);
CREATE TABLE chunk(id INTEGER PRIMARY KEY, grid INTEGER NOT NULL, row INTEGER NOT NULL,
    rows INTEGER NOT NULL, data BLOB NOT NULL, sum INTEGER NOT NULL);
CREATE TABLE step(id INTEGER PRIMARY KEY, grid INTEGER NOT NULL, kind INTEGER NOT NULL,
    col INTEGER NOT NULL, row INTEGER NOT NULL, cols INTEGER NOT NULL, rows INTEGER NOT NULL,
    data BLOB NOT NULL, sum INTEGER NOT NULL);
CREATE INDEX chunk_grid ON chunk(grid, id);
CREATE INDEX step_grid ON step(grid, id);
)";

// --- the sums that tell a damaged row --------------------------------------

std::string fields(std::initializer_list<std::int64_t> values)
{
    // Each value goes in as eight raw bytes in the machine's order, so a sum over them depends on
    // both the order and the number of the values. Reordering a caller's list makes the sums
    // already stored stop matching.
    std::string out;
    for (const std::int64_t v : values)
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    return out;
}

// A file's identity as the record keeps it in its meta table, and back.
std::string identityBytes(const FileIdentity& id)
{
    // identityOf reads these four values back by position, so the two must keep the same order.
    return fields(
        {std::int64_t(id.device), std::int64_t(id.inode), std::int64_t(id.size), id.modifiedNs});
}

bool identityOf(std::string_view bytes, FileIdentity& id)
{
    std::int64_t v[4];
    if (bytes.size() != sizeof v) return false;
    std::memcpy(v, bytes.data(), sizeof v);
    id = FileIdentity{std::uint64_t(v[0]), std::uint64_t(v[1]), std::uint64_t(v[2]), v[3]};
    return true;
}

// The sum of the fixed fields seeds the sum of the path. The grid number is left out here and in
// chunkSum and stepSum, which lets copyGrid carry rows over to the other grid with their sums
// unchanged.
std::int64_t baseSum(int kind, int cols, int rows, std::string_view path, const FileIdentity& id)
{
    return std::int64_t(checksum(
        path, checksum(fields({kind, cols, rows, std::int64_t(id.device), std::int64_t(id.inode),
                               std::int64_t(id.size), id.modifiedNs}))));
}

std::int64_t chunkSum(int row, int rows, std::string_view data)
{
    return std::int64_t(checksum(data, checksum(fields({row, rows}))));
}

std::int64_t stepSum(int kind, int col, int row, int cols, int rows, std::string_view data)
{
    return std::int64_t(checksum(data, checksum(fields({kind, col, row, cols, rows}))));
}

// --- files and locks --------------------------------------------------------

std::string quoted(const std::string& path)
{
    return "«" + path + "»";
}

void makeFolder(const std::string& folder)
{
    if (folder.empty()) throw WriteError("не задана папка: нет ни XDG_STATE_HOME, ни HOME");
    // Each missing folder on the way is made for its owner only.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        // For /a/b/c the parts are /a, /a/b and then, when no slash is left and slash is npos, the
        // whole path. The search starts at 1 so that the root itself isn't tried.
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw WriteError("не создать папку " + quoted(part) + ": " + systemReason(errno));
        if (slash == std::string::npos) break;
    }
    ::chmod(folder.c_str(), 0700);
}

// The lock of the record at recordPath, held: -1 when a running program holds it.
int takeLock(const std::string& recordPath)
{
    const std::string name =
        recordPath.substr(0, recordPath.size() - std::strlen(recordSuffix)) + lockSuffix;
    // -1 also comes back when the lock file can't be opened. findRecords passes over the record in
    // both cases, and create reports errno.
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // The lock belongs to this open descriptor and lasts until it is closed or the process ends,
    // so a killed program leaves none behind. LOCK_NB makes a held lock fail at once instead of
    // waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Closing may change errno, which create turns into its message.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// Removes the record's files; its lock goes last, while still held.
void removeFiles(const std::string& recordPath, int lockFd)
{
    // The database goes before its lock. A kill between the two leaves a lock without a record,
    // which findRecords recognises and clears away.
    for (const char* extra : {"", "-wal", "-shm"})
        ::unlink((recordPath + extra).c_str());
    const std::string stem = recordPath.substr(0, recordPath.size() - std::strlen(recordSuffix));
    ::unlink((stem + lockSuffix).c_str());
    if (lockFd >= 0) ::close(lockFd);
}

std::string newRecordName(const std::string& folder)
{
    std::random_device random;
    // The process number, random bits and the clock make a clash unlikely, and create opens the
    // name with O_EXCL, so a clash would fail rather than reuse a file.
    const std::uint64_t tag = (std::uint64_t(random()) << 32) ^ random() ^ std::uint64_t(nowMs());
    char name[64];
    std::snprintf(name, sizeof name, "/%d-%016llx", int(::getpid()), (unsigned long long)tag);
    return folder + name + recordSuffix;
}

// --- what the windows' thread hands to the record's ---------------------------

struct Base {
    BaseKind kind = BaseKind::Blank;
    int cols = 1;
    int rows = 1;
    std::string path;
    FileIdentity file;
    std::string nonNumbers; // for a file: the cells it would not give back
    // Shared so that opening the editor before the record exists gives both grids the same copy
    // instead of duplicating its cells; const because neither may change it.
    std::shared_ptr<const StringGrid> copy;
};

// Starts a grid afresh: writeBase drops the steps and chunks it had before.
struct SetBase {
    Grid grid;
    Base base;
};
// Cells uses the whole rectangle and data, Resize puts the new size in cols and rows, and Clear
// and ZeroEmpties leave the numbers at 0.
struct Step {
    Grid grid;
    StepKind kind;
    int col = 0, row = 0, cols = 0, rows = 0;
    std::string data;
};
// These three treat the editor's grid as a second record beside the main one: opening copies main
// to editor, taking copies editor to main, closing drops the editor's.
struct EditorOpened {};
struct EditorTaken {};
struct EditorClosed {};
struct Describe {
    std::string fileName;
    bool unsaved;
    bool editorEdits;
    std::int64_t atMs;
};
// The file the main matrix was last loaded from or saved to, as it was then.
struct FileSeen {
    std::string path;
    FileIdentity file;
};
struct Remove {};
// lockFd passes to the record's thread with the event; the sender must not close it afterwards.
struct Adopt {
    std::string path;
    int lockFd;
    bool keepEditor;
};
using Event = std::variant<SetBase, Step, EditorOpened, EditorTaken, EditorClosed, Describe,
                           FileSeen, Remove, Adopt>;

// Indexes bases and journalBytes, and is the value of the tables' grid column.
int gridNo(Grid g)
{
    return static_cast<int>(g);
}

} // namespace

// --- the record's own thread -------------------------------------------------

struct Recorder::State {
    std::string folder;
    RecordOptions options;

    // Shared with the thread.
    mutable std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Event> queue;
    // True from the moment a batch leaves the queue until it is written or has failed. An empty
    // queue alone does not mean the work is done.
    bool writing = false;
    bool ending = false;
    std::string path;                     // the record's database, while it exists
    std::optional<RecordFailure> failure; // why it stopped being written

    // The windows' side: bytes of steps since each grid's base.
    std::size_t journalBytes[2] = {0, 0};

    // The thread's side.
    std::unique_ptr<Database> db;
    // run compares this with the database its transaction was begun on, since db may be replaced
    // in the middle of a batch.
    int generation = 0; // counts the databases db has held
    int lockFd = -1;
    // Until the record exists, the bases and the description wait here.
    std::optional<Base> bases[2];
    Describe described{{}, false, false, 0};
    std::optional<FileSeen> seen;
    // The record's last transaction holds something to lose.
    bool keepsWork = false;
    // Set by a failure in run and reset by Remove. While it is set, apply handles Remove and Adopt
    // and drops the other events.
    bool broken = false;

    std::thread thread;

    void push(Event&& e)
    {
        {
            const std::lock_guard guard(lock);
            queue.push_back(std::move(e));
        }
        // Notified after the mutex is released, so the woken thread does not run straight into it.
        // One wake-up is enough, as the record's thread is the one waiter.
        wake.notify_one();
    }

    void run();
    std::string whyFailed(const std::exception& failed) const;
    void apply(Event& e);
    void create();
    void writeBase(int grid, const Base& base);
    void writeStep(const Step& s);
    void writeMeta();
    void copyGrid(int from, int to);
    void dropGrid(int grid);
    void closeAndRemove();
};

void Recorder::State::run()
{
    std::unique_lock guard(lock);
    for (;;) {
        wake.wait(guard, [&] { return ending || !queue.empty(); });
        // ending alone does not stop the thread: what is still queued gets written first, and it
        // returns once the queue is empty.
        if (queue.empty()) return;
        std::deque<Event> batch;
        // The whole queue is taken at once, so the windows' thread can push while the batch goes
        // to disk, and events that piled up share one sync.
        batch.swap(queue);
        // Set before the lock is let go, so flush can't find an empty queue with nothing writing
        // while the batch is still on its way.
        writing = true;
        guard.unlock();
        try {
            // One transaction for the batch; a record made, adopted or removed
            // on the way starts another on the database it leaves.
            int inTransaction = -1;
            const auto begin = [&] {
                if (db && inTransaction != generation) {
                    db->exec("BEGIN IMMEDIATE");
                    inTransaction = generation;
                }
            };
            // This call covers a database open from the start; the one after each event covers a
            // database that event has just made or adopted.
            begin();
            for (Event& e : batch) {
                apply(e);
                begin();
            }
            if (db) {
                // The meta rows belong to the same transaction as the steps they count, otherwise
                // a kill between the two would leave counts that rebuild rejects.
                writeMeta();
                db->exec("COMMIT");
                // Updated after the commit, so it describes what is on disk and not what the
                // failed batch would have added.
                keepsWork = described.unsaved || described.editorEdits;
            }
        } catch (const std::exception& failed) {
            // The record keeps its last transaction, whole; later changes are
            // not written until a save starts a new one.
            if (db) sqlite3_exec(db->get(), "ROLLBACK", nullptr, nullptr, nullptr);
            broken = true;
            // The second value tells whether the record on disk still holds unsaved work. It is
            // false when no database is open, as after a failed create.
            RecordFailure told{whyFailed(failed), db && keepsWork};
            guard.lock();
            failure = std::move(told);
            // The callback runs on this thread without the lock, so it may ask path() or
            // failure(). It must not call flush(), which would wait for writing to turn false, and
            // that happens after the callback returns.
            guard.unlock();
            if (options.failed) options.failed();
        }
        guard.lock();
        writing = false;
        if (queue.empty()) idle.notify_all();
    }
}

std::string Recorder::State::whyFailed(const std::exception& failed) const
{
    // A WriteError already names its folder. Others get the folder put in front, and bad_alloc is
    // given the Russian text, as its own what() is not meant for the user.
    if (dynamic_cast<const WriteError*>(&failed)) return failed.what();
    const std::string why =
        dynamic_cast<const std::bad_alloc*>(&failed) ? systemReason(ENOMEM) : failed.what();
    return "не записать в папку " + quoted(folder) + ": " + why;
}

void Recorder::State::apply(Event& e)
{
    std::visit(
        [&](auto& ev) {
            using T = std::decay_t<decltype(ev)>;
            // Remove and Adopt are tested before broken, so that they still work after a failure.
            if constexpr (std::is_same_v<T, Remove>) {
                closeAndRemove();
                bases[0].reset();
                bases[1].reset();
                described = Describe{{}, false, false, 0};
                seen.reset();
                keepsWork = false;
                broken = false;
                // The fields above belong to this thread, but failure is read by the windows' side
                // and needs the lock.
                const std::lock_guard g(lock);
                failure.reset();
            } else if constexpr (std::is_same_v<T, Adopt>) {
                closeAndRemove();
                db = std::make_unique<Database>(ev.path, SQLITE_OPEN_READWRITE);
                ++generation;
                setDurable(*db);
                lockFd = ev.lockFd;
                {
                    const std::lock_guard g(lock);
                    path = ev.path;
                }
                if (!ev.keepEditor) {
                    // run has begun no transaction on this newly opened database yet, so the three
                    // deletes get one of their own and happen together.
                    db->exec("BEGIN IMMEDIATE");
                    dropGrid(1);
                    db->exec("COMMIT");
                }
                Statement read(db->get(), "SELECT key, value FROM meta WHERE key IN ('file', "
                                          "'unsaved', 'editorEdits', 'changed', 'seen', "
                                          "'seenPath')");
                FileSeen file;
                bool identity = false;
                while (read.step()) {
                    const std::string_view key = read.blob(0);
                    if (key == "file") described.fileName = std::string(read.blob(1));
                    if (key == "unsaved") described.unsaved = read.integer(1) != 0;
                    if (key == "editorEdits")
                        described.editorEdits = ev.keepEditor && read.integer(1);
                    if (key == "changed") described.atMs = read.integer(1);
                    if (key == "seenPath") file.path = std::string(read.blob(1));
                    if (key == "seen") identity = identityOf(read.blob(1), file.file);
                }
                // The file it was kept against is still this record's: a later
                // start tells again when it has changed.
                if (identity) seen = std::move(file);
                keepsWork = true;
            } else if (broken) {
                // Steps build on one another, so writing more after a lost one would rebuild a
                // grid that never existed.
                return;
            } else if constexpr (std::is_same_v<T, Describe>) {
                described = ev;
                // Something to lose with no step since the last base (the
                // editor's edits across a save or a load): the record is
                // needed now.
                if (!db && (ev.unsaved || ev.editorEdits) && bases[0]) create();
            } else if constexpr (std::is_same_v<T, FileSeen>) {
                seen = std::move(ev);
            } else if constexpr (std::is_same_v<T, SetBase>) {
                // Without a database the base waits in memory. Loading a file and changing nothing
                // therefore leaves nothing on disk, and a later SetBase simply replaces the
                // waiting one.
                if (db)
                    writeBase(gridNo(ev.grid), ev.base);
                else
                    bases[gridNo(ev.grid)] = std::move(ev.base);
            } else if constexpr (std::is_same_v<T, EditorOpened>) {
                if (db)
                    copyGrid(0, 1);
                else
                    bases[1] = bases[0];
            } else if constexpr (std::is_same_v<T, EditorClosed>) {
                if (db)
                    dropGrid(1);
                else
                    bases[1].reset();
            } else {
                // A change: the record is needed from here on. Until told
                // otherwise, the grid it changed holds something to lose.
                if (!db) create();
                // Taking the editor's grid changes the main one, so unsaved is set; a step sets
                // the flag of the grid it belongs to. The next Describe replaces both flags.
                if constexpr (std::is_same_v<T, EditorTaken>)
                    described.unsaved = true;
                else
                    (ev.grid == Grid::Main ? described.unsaved : described.editorEdits) = true;
                described.atMs = nowMs();
                if constexpr (std::is_same_v<T, EditorTaken>)
                    copyGrid(1, 0);
                else
                    writeStep(ev);
            }
        },
        e);
}

// Makes the record on the first change, from the bases that have waited in memory. A throw leaves
// no files, no database and no lock held; run then reports it and sets broken.
void Recorder::State::create()
{
    // A step has meaning only on top of a base, so the main grid's must have been given first.
    if (!bases[0]) throw SqlError("изменение матрицы, о которой ничего не известно");
    makeFolder(folder);
    const std::string name = newRecordName(folder);
    // The lock first: a start-up that looks meanwhile finds the record held,
    // never one without its tables.
    lockFd = takeLock(name);
    if (lockFd < 0)
        throw WriteError("не создать файл в папке " + quoted(folder) + ": " + systemReason(errno));
    // Made here so that it is its owner's only; SQLite gives its -wal and
    // -shm the same permissions.
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const std::string why = systemReason(errno);
        removeFiles(name, lockFd);
        lockFd = -1;
        throw WriteError("не создать файл в папке " + quoted(folder) + ": " + why);
    }
    ::close(fd);
    try {
        // Opened without SQLITE_OPEN_CREATE, as the empty file made above is already a valid empty
        // database.
        db = std::make_unique<Database>(name, SQLITE_OPEN_READWRITE);
        ++generation;
        setDurable(*db);
        // The tables, the format and the bases are committed together, so no reader finds some of
        // them without the others.
        db->exec("BEGIN IMMEDIATE");
        db->exec(schema);
        {
            Statement s(db->get(), "INSERT INTO meta(key, value) VALUES ('format', ?)");
            s.bind(1, formatVersion).run();
        }
        for (int g = 0; g < 2; ++g)
            if (bases[g]) writeBase(g, *bases[g]);
        // The database holds the bases now; letting go of them here frees the copy of the cells.
        bases[0].reset();
        bases[1].reset();
        writeMeta();
        db->exec("COMMIT");
        keepsWork = described.unsaved || described.editorEdits;
    } catch (...) {
        // The database is closed before its files are unlinked, and removeFiles then closes the
        // lock's descriptor, hence the -1.
        db.reset();
        removeFiles(name, lockFd);
        lockFd = -1;
        throw;
    }
    // The folder's entry of the new file is synced too, or a power cut could
    // lose the whole record.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // The path is published last, so path() names a record only once its first transaction is
    // committed.
    const std::lock_guard g(lock);
    path = name;
}

// Replaces a grid's base together with what was built on it. Run inside a transaction, so a kill
// midway leaves the earlier base and its steps.
void Recorder::State::writeBase(int grid, const Base& base)
{
    {
        // Steps of the former base would otherwise be replayed on the new one and be counted with
        // it.
        Statement drop(db->get(), "DELETE FROM step WHERE grid = ?");
        drop.bind(1, grid).run();
        Statement dropChunks(db->get(), "DELETE FROM chunk WHERE grid = ?");
        dropChunks.bind(1, grid).run();
    }
    // The row and its sum are made from the same id and path. A base that is not a file stores no
    // path, which readBase reads back as an empty one and sums to the same value.
    const FileIdentity none;
    const FileIdentity& id = base.kind == BaseKind::File ? base.file : none;
    const std::string_view path = base.kind == BaseKind::File ? base.path : std::string_view();
    Statement s(db->get(), "INSERT OR REPLACE INTO base(grid, kind, cols, rows, path, device, "
                           "inode, size, modified, sum) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, grid)
        .bind(2, int(base.kind))
        .bind(3, base.cols)
        .bind(4, base.rows)
        .bind(5, path)
        .bind(6, std::int64_t(id.device))
        .bind(7, std::int64_t(id.inode))
        .bind(8, std::int64_t(id.size))
        .bind(9, id.modifiedNs)
        .bind(10, baseSum(int(base.kind), base.cols, base.rows, path, id))
        .run();
    Statement chunk(db->get(),
                    "INSERT INTO chunk(grid, row, rows, data, sum) VALUES (?, ?, ?, ?, ?)");
    // One prepared statement serves each piece. data has to live until run() returns, which holds
    // for the temporary string that encodeCells gives below.
    const auto putChunk = [&](int row, int rows, std::string_view data) {
        chunk.bind(1, grid).bind(2, row).bind(3, rows).bind(4, data);
        chunk.bind(5, chunkSum(row, rows, data)).run();
    };
    if (base.kind == BaseKind::File && !base.nonNumbers.empty())
        putChunk(nonNumbersRow, 0, base.nonNumbers);
    if (base.kind == BaseKind::Copy) {
        const StringGrid& cells = *base.copy;
        // Counts two bytes a cell: 1000 columns give 4194304 / 2001 = 2096 rows a chunk. The lower
        // bound of 1 keeps the loop below moving when a single row is larger than a chunk.
        const int perChunk =
            int(std::clamp<std::size_t>(chunkBytes / (std::size_t(cells.colCount()) * 2 + 1), 1,
                                        std::size_t(cells.rowCount())));
        for (int row = 0; row < cells.rowCount(); row += perChunk) {
            // The last chunk takes what is left: 5000 rows at 2096 a chunk give 2096, 2096 and
            // 808.
            const int rows = std::min(perChunk, cells.rowCount() - row);
            putChunk(row, rows, encodeCells(cells, 0, row, cells.colCount(), rows));
        }
    }
}

// Appends the change to the end of the grid's steps. Replaying them in id order gives the grid
// back, so steps must be written in the order the changes were made.
void Recorder::State::writeStep(const Step& st)
{
    Statement s(db->get(), "INSERT INTO step(grid, kind, col, row, cols, rows, data, sum) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, gridNo(st.grid))
        .bind(2, int(st.kind))
        .bind(3, st.col)
        .bind(4, st.row)
        .bind(5, st.cols)
        .bind(6, st.rows)
        .bind(7, st.data)
        .bind(8, stepSum(int(st.kind), st.col, st.row, st.cols, st.rows, st.data))
        .run();
}

// Copies a grid's rows inside SQLite, with no cell decoded. The sums stay valid because they leave
// the grid number out.
void Recorder::State::copyGrid(int from, int to)
{
    // base holds one row for each grid, so the insert below would fail on an old one, and old
    // steps would mix with the copied ones.
    dropGrid(to);
    Statement b(db->get(), "INSERT INTO base(grid, kind, cols, rows, path, device, inode, size, "
                           "modified, sum) SELECT ?, kind, cols, rows, path, device, inode, size, "
                           "modified, sum FROM base WHERE grid = ?");
    b.bind(1, to).bind(2, from).run();
    // Reading in id order gives the copies new ids in the same order, here and for the steps.
    Statement c(db->get(), "INSERT INTO chunk(grid, row, rows, data, sum) SELECT ?, row, rows, "
                           "data, sum FROM chunk WHERE grid = ? ORDER BY id");
    c.bind(1, to).bind(2, from).run();
    Statement s(db->get(), "INSERT INTO step(grid, kind, col, row, cols, rows, data, sum) SELECT "
                           "?, kind, col, row, cols, rows, data, sum FROM step WHERE grid = ? "
                           "ORDER BY id");
    s.bind(1, to).bind(2, from).run();
}

// With its base gone readBase gives nullopt for the grid, which recover accepts for the editor
// when editorEdits is false.
void Recorder::State::dropGrid(int grid)
{
    for (const char* sql : {"DELETE FROM base WHERE grid = ?", "DELETE FROM chunk WHERE grid = ?",
                            "DELETE FROM step WHERE grid = ?"}) {
        Statement s(db->get(), sql);
        s.bind(1, grid).run();
    }
}

void Recorder::State::writeMeta()
{
    Statement s(db->get(), "INSERT OR REPLACE INTO meta(key, value) VALUES (?, ?)");
    s.bind(1, std::string_view("file")).bind(2, described.fileName).run();
    s.bind(1, std::string_view("unsaved")).bind(2, described.unsaved).run();
    s.bind(1, std::string_view("editorEdits")).bind(2, described.editorEdits).run();
    // An atMs of 0 means that neither a Describe nor a change has given a time yet.
    s.bind(1, std::string_view("changed")).bind(2, described.atMs ? described.atMs : nowMs()).run();
    if (seen) {
        s.bind(1, std::string_view("seenPath")).bind(2, seen->path).run();
        // The string from identityBytes is a temporary, but it lives to the end of this expression
        // and so outlasts run(), as SQLITE_STATIC needs.
        s.bind(1, std::string_view("seen")).bind(2, identityBytes(seen->file)).run();
    } else {
        db->exec("DELETE FROM meta WHERE key IN ('seen', 'seenPath')");
    }
    // The counts of what each grid holds: a row lost to damage shows as a count
    // that does not match.
    db->exec("INSERT OR REPLACE INTO meta(key, value) SELECT 'count' || g.grid, "
             "(SELECT count(*) FROM chunk WHERE grid = g.grid) * 1000000000 + "
             "(SELECT count(*) FROM step WHERE grid = g.grid) FROM (SELECT 0 AS grid UNION ALL "
             "SELECT 1) AS g");
}

void Recorder::State::closeAndRemove()
{
    // Lets Remove and Adopt call this when there is no record.
    if (!db && lockFd < 0) return;
    // Closed before the files are unlinked. A transaction still open is rolled back, which loses
    // nothing, as the record is going.
    db.reset();
    std::string name;
    {
        const std::lock_guard g(lock);
        // Swapped out under the lock, so path() stops naming the record before its files
        // disappear.
        name.swap(path);
    }
    if (!name.empty())
        removeFiles(name, lockFd);
    else if (lockFd >= 0)
        ::close(lockFd);
    lockFd = -1;
}

// --- the windows' side --------------------------------------------------------

Recorder::Recorder(std::string folder, RecordOptions options) : state_(std::make_unique<State>())
{
    state_->folder = std::move(folder);
    state_->options = options;
    // Started last, when folder and options are set. The thread keeps a plain pointer to the
    // State, which stays valid because ~Recorder joins the thread before state_ is destroyed.
    state_->thread = std::thread([s = state_.get()] { s->run(); });
}

Recorder::~Recorder()
{
    {
        // Set under the lock, or the thread could test the condition just before and then sleep
        // through the wake-up.
        const std::lock_guard guard(state_->lock);
        state_->ending = true;
    }
    state_->wake.notify_one();
    // Waits until what is queued has been written.
    state_->thread.join();
    // The files stay: unless remove() came first, a later findRecords sees the record. The lock is
    // closed after the database, so nobody else can take the record while it is open here.
    state_->db.reset();
    if (state_->lockFd >= 0) ::close(state_->lockFd);
}

void Recorder::fromFile(const std::string& path, const FileIdentity& file, const StringGrid& grid)
{
    state_->push(FileSeen{path, file});
    const std::size_t cells = std::size_t(grid.colCount()) * std::size_t(grid.rowCount());
    // A small grid is copied whole, so its record can be rebuilt even if the file later changes or
    // vanishes.
    if (cells <= state_->options.copyCellLimit) {
        fromCopy(Grid::Main, grid);
        return;
    }
    // A large grid is kept as the file's identity and the cells reading it would not give back.
    // Recovery then needs the file as it was, and rebuild checks that.
    Base base{BaseKind::File, grid.colCount(),        grid.rowCount(), path,
              file,           encodeNonNumbers(grid), nullptr};
    // These bytes count towards the limit in cellsChanged just as steps do.
    state_->journalBytes[0] = base.nonNumbers.size();
    state_->push(SetBase{Grid::Main, std::move(base)});
}

void Recorder::fromChangedFile(const std::string& path, const FileIdentity& file,
                               const StringGrid& grid)
{
    state_->push(FileSeen{path, file});
    // A copy whatever the size, as a base that points to the file could not be rebuilt from it.
    fromCopy(Grid::Main, grid);
}

void Recorder::fromCopy(Grid grid, const StringGrid& cells)
{
    Base base{BaseKind::Copy, cells.colCount(), cells.rowCount(), {}, {}, {}, nullptr};
    // A blank grid needs no copy: its size says it all.
    if (cells.allEmpty()) base.kind = BaseKind::Blank;
    // Copied on the caller's thread before the event is queued, so later edits can't reach the
    // cells while the record's thread encodes them.
    if (base.kind == BaseKind::Copy)
        base.copy = std::make_shared<const StringGrid>(StringGrid::copyOf(cells, Workers{}));
    // The new base has no steps yet.
    state_->journalBytes[gridNo(grid)] = 0;
    state_->push(SetBase{grid, std::move(base)});
}

void Recorder::cellsChanged(Grid grid, const StringGrid& cells, int col, int row, int cols,
                            int rows)
{
    // A change of most of a large grid is kept as a copy of the grid, which
    // is made faster than the cells are encoded and takes less room.
    const std::size_t total = std::size_t(cells.colCount()) * std::size_t(cells.rowCount());
    // In a grid of 1000 by 1000 that is over copyCellLimit, 500 full rows are half and still go as
    // a step, while 501 rows are kept as a copy.
    const std::size_t changed = std::size_t(cols) * std::size_t(rows);
    if (total > state_->options.copyCellLimit && changed > total / 2) {
        fromCopy(grid, cells);
        return;
    }
    // Reads the new values from the grid, so the change must already be made when this is called.
    std::string data = encodeCells(cells, col, row, cols, rows);
    std::size_t& bytes = state_->journalBytes[gridNo(grid)];
    bytes += data.size();
    // About what a copy would take, at two bytes a cell. Once the steps since the base outgrow it
    // by journalSlack, a copy replaces them, which limits both the record's size and the time to
    // replay it. The bytes just encoded are dropped, since the copy contains them.
    const std::size_t copyBytes = std::size_t(cells.colCount()) * std::size_t(cells.rowCount()) * 2;
    if (bytes > copyBytes + state_->options.journalSlack) {
        fromCopy(grid, cells);
        return;
    }
    state_->push(Step{grid, StepKind::Cells, col, row, cols, rows, std::move(data)});
}

void Recorder::cleared(Grid grid)
{
    state_->push(Step{grid, StepKind::Clear, 0, 0, 0, 0, {}});
}

void Recorder::resized(Grid grid, int cols, int rows)
{
    // Later Cells steps are replayed on a grid of this size, so a resize has to be told before the
    // changes made after it.
    state_->push(Step{grid, StepKind::Resize, 0, 0, cols, rows, {}});
}

void Recorder::emptiesZeroed(Grid grid)
{
    state_->push(Step{grid, StepKind::ZeroEmpties, 0, 0, 0, 0, {}});
}

void Recorder::editorOpened()
{
    // The editor's record begins as a copy of the main one, steps included, so its count of bytes
    // begins at the same value.
    state_->journalBytes[1] = state_->journalBytes[0];
    state_->push(EditorOpened{});
}

void Recorder::editorTaken()
{
    // The main grid's steps are now the editor's, and their count goes with them.
    state_->journalBytes[0] = state_->journalBytes[1];
    state_->push(EditorTaken{});
}

void Recorder::editorClosed()
{
    state_->journalBytes[1] = 0;
    state_->push(EditorClosed{});
}

void Recorder::describe(const std::string& fileName, bool mainUnsaved, bool editorHoldsEdits)
{
    // The flags replace those that steps have set, so this is to be called after the changes it
    // describes. The time is taken here and not when the thread gets to it.
    state_->push(Describe{fileName, mainUnsaved, editorHoldsEdits, nowMs()});
}

void Recorder::remove()
{
    state_->journalBytes[0] = state_->journalBytes[1] = 0;
    state_->push(Remove{});
}

void Recorder::adopt(RecordOffer&& offer, bool keepEditor)
{
    state_->push(Adopt{offer.path_, offer.lockFd_, keepEditor});
    // The descriptor now belongs to the record's thread. Left in the offer, its destructor would
    // close it and give the lock away.
    offer.lockFd_ = -1;
    offer.path_.clear();
    // On return the record has been opened, or failure() says why not.
    flush();
}

void Recorder::flush()
{
    std::unique_lock guard(state_->lock);
    // Both parts are needed, because the queue empties as soon as a batch is taken. A batch that
    // fails ends the wait too, so the caller has to look at failure().
    state_->idle.wait(guard, [&] { return state_->queue.empty() && !state_->writing; });
}

std::string Recorder::path() const
{
    const std::lock_guard guard(state_->lock);
    return state_->path;
}

std::optional<RecordFailure> Recorder::failure() const
{
    const std::lock_guard guard(state_->lock);
    return state_->failure;
}

// --- finding and reading records ----------------------------------------------

std::string systemReason(int errnoValue)
{
    switch (errnoValue) {
    case EACCES:
    case EPERM:
        return "нет доступа";
    case EROFS:
        return "диск только для чтения";
    case ENOSPC:
    case EDQUOT:
        return "на диске нет места";
    case EFBIG:
        return "файл слишком велик";
    case ENOENT:
        return "путь не найден";
    case ENOTDIR:
        return "часть пути — не папка";
    case ENAMETOOLONG:
        return "слишком длинное имя";
    case ELOOP:
        return "слишком много ссылок в пути";
    case EMFILE:
    case ENFILE:
        return "открыто слишком много файлов";
    case ENOMEM:
        return "не хватает памяти";
    case EIO:
        return "ошибка ввода-вывода";
    default:
        return "системная ошибка " + std::to_string(errnoValue);
    }
}

std::string recordFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative path is ignored, as the XDG rules ask. With HOME=/home/u and no XDG_STATE_HOME
    // the folder is /home/u/.local/state/symmatrix; with neither it is empty, which makeFolder
    // refuses and findRecords takes as no records.
    if (state && state[0] == '/') return std::string(state) + "/symmatrix";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/symmatrix";
    return {};
}

std::optional<FileIdentity> FileIdentity::of(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Device and inode tell a file replaced by another, size and time one rewritten in place.
    // Seconds are widened to 64 bits before the multiplication, which would overflow 32.
    return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino),
                        std::uint64_t(st.st_size),
                        std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

RecordOffer::RecordOffer(RecordOffer&& other) noexcept
    : path_(std::move(other.path_)), lockFd_(std::exchange(other.lockFd_, -1)),
      fileName_(std::move(other.fileName_)), changedAtMs_(other.changedAtMs_),
      editorEdits_(other.editorEdits_), stepsNeedChangedFile_(other.stepsNeedChangedFile_),
      fileSince_(other.fileSince_), damage_(std::move(other.damage_))
{
}

RecordOffer& RecordOffer::operator=(RecordOffer&& other) noexcept
{
    // Without this test, moving an offer onto itself would close its own lock.
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        lockFd_ = std::exchange(other.lockFd_, -1);
        fileName_ = std::move(other.fileName_);
        changedAtMs_ = other.changedAtMs_;
        editorEdits_ = other.editorEdits_;
        stepsNeedChangedFile_ = other.stepsNeedChangedFile_;
        fileSince_ = other.fileSince_;
        damage_ = std::move(other.damage_);
    }
    return *this;
}

RecordOffer::~RecordOffer()
{
    release();
}

// Gives up the lock and leaves the files, so an offer that is dropped can be found again at a
// later start.
void RecordOffer::release()
{
    if (lockFd_ >= 0) ::close(lockFd_);
    // Keeps a second call, as from the destructor after an assignment, from closing a descriptor
    // number that may by then be someone else's.
    lockFd_ = -1;
}

namespace {

struct Meta {
    std::string fileName;
    bool unsaved = false;
    bool editorEdits = false;
    std::int64_t changed = 0;
    // Chunks times 1000000000 plus steps, as writeMeta stores them.
    std::int64_t counts[2] = {0, 0};
    std::optional<FileSeen> seen;
};

Meta readMeta(Database& db)
{
    Meta meta;
    bool format = false;
    std::string seenPath;
    FileIdentity seen;
    bool seenKnown = false;
    Statement s(db.get(), "SELECT key, value FROM meta");
    while (s.step()) {
        // Keys are compared as bytes, so it doesn't matter whether one was stored as text, like
        // the format and the counts, or as a blob, like those writeMeta binds.
        const std::string_view key = s.blob(0);
        if (key == "format") format = s.integer(1) == formatVersion;
        if (key == "file") meta.fileName = std::string(s.blob(1));
        if (key == "unsaved") meta.unsaved = s.integer(1) != 0;
        if (key == "editorEdits") meta.editorEdits = s.integer(1) != 0;
        if (key == "changed") meta.changed = s.integer(1);
        if (key == "count0") meta.counts[0] = s.integer(1);
        if (key == "count1") meta.counts[1] = s.integer(1);
        if (key == "seenPath") seenPath = std::string(s.blob(1));
        if (key == "seen") seenKnown = identityOf(s.blob(1), seen);
    }
    if (seenKnown) meta.seen = FileSeen{std::move(seenPath), seen};
    // Checked after the loop because the rows come in no set order; a record without a format row
    // is refused as well.
    if (!format) throw RecordDamaged("запись другого формата");
    return meta;
}

// The base of grid, checked; nullopt when the record has none for it.
std::optional<Base> readBase(Database& db, int grid)
{
    Statement s(db.get(), "SELECT kind, cols, rows, path, device, inode, size, modified, sum "
                          "FROM base WHERE grid = ?");
    s.bind(1, grid);
    if (!s.step()) return std::nullopt;
    Base base;
    const std::int64_t kind = s.integer(0);
    if (kind < 0 || kind > 2) throw RecordDamaged("основа неизвестного вида");
    base.kind = BaseKind(kind);
    const std::int64_t cols = s.integer(1), rows = s.integer(2);
    // Tested as 64-bit values, before the narrowing to int could turn an impossible size into a
    // plausible one.
    if (cols < 1 || rows < 1 || cols >= StringGrid::maxCount || rows >= StringGrid::maxCount)
        throw RecordDamaged("основа невозможного размера");
    base.cols = int(cols);
    base.rows = int(rows);
    base.path = std::string(s.blob(3));
    base.file = FileIdentity{std::uint64_t(s.integer(4)), std::uint64_t(s.integer(5)),
                             std::uint64_t(s.integer(6)), s.integer(7)};
    if (s.integer(8) != baseSum(int(kind), base.cols, base.rows, base.path, base.file))
        throw RecordDamaged("основа повреждена");
    return base;
}

bool fileStillSame(const Base& base)
{
    // Blank and copied bases need no file. For a file that is gone, of() gives nullopt, which
    // never equals an identity.
    return base.kind != BaseKind::File || FileIdentity::of(base.path) == base.file;
}

FileSince sinceSeen(const std::string& path, const FileIdentity& then)
{
    const std::optional<FileIdentity> now = FileIdentity::of(path);
    if (!now) return FileSince::Missing;
    return *now == then ? FileSince::Unchanged : FileSince::Changed;
}

// One grid of the record, rebuilt from its base, chunks and steps.
StringGrid rebuild(Database& db, int grid, const Base& base, std::int64_t count, Progress* progress)
{
    std::optional<StringGrid> cells;
    if (base.kind == BaseKind::File) {
        // The file is read into cells as wide as the steps' numbers need, so
        // that an edit of a wide number does not widen the whole grid after.
        MatrixWork work;
        Statement widths(db.get(), "SELECT data FROM step WHERE grid = ? AND kind = ?");
        widths.bind(1, grid).bind(2, int(StepKind::Cells));
        while (widths.step())
            work.numberBytes = std::max(work.numberBytes, numberBytesOf(widths.blob(0)));
        std::optional<StringGrid> loaded = readMatrix(base.path, progress, work);
        // The file may have changed while it was read.
        if (!fileStillSame(base)) throw RecordFileChanged();
        if (!loaded || loaded->colCount() != base.cols || loaded->rowCount() != base.rows)
            throw RecordDamaged("файл другого порядка");
        cells = std::move(loaded);
    } else {
        // A Blank base is complete with this; a Copy gets its cells from the chunks below.
        cells.emplace(base.cols, base.rows);
    }
    std::int64_t chunks = 0, steps = 0;
    {
        Statement s(db.get(), "SELECT row, rows, data, sum FROM chunk WHERE grid = ? ORDER BY id");
        s.bind(1, grid);
        while (s.step()) {
            ++chunks;
            const int row = int(s.integer(0)), rows = int(s.integer(1));
            const std::string_view data = s.blob(2);
            // The sum is checked before the bytes are decoded, for chunks here and for steps
            // below.
            if (s.integer(3) != chunkSum(row, rows, data)) throw RecordDamaged("копия повреждена");
            if (row == nonNumbersRow && base.kind == BaseKind::File)
                decodeNonNumbers(data, *cells);
            else if (base.kind == BaseKind::Copy)
                decodeCells(data, *cells, 0, row, cells->colCount(), rows);
            else
                throw RecordDamaged("лишняя копия");
        }
    }
    Statement s(db.get(), "SELECT kind, col, row, cols, rows, data, sum FROM step WHERE grid = ? "
                          "ORDER BY id");
    s.bind(1, grid);
    while (s.step()) {
        ++steps;
        // Lets the user stop a long replay between two steps.
        if (progress) progress->throwIfStopping();
        const int kind = int(s.integer(0)), col = int(s.integer(1)), row = int(s.integer(2)),
                  cols = int(s.integer(3)), rows = int(s.integer(4));
        const std::string_view data = s.blob(5);
        if (s.integer(6) != stepSum(kind, col, row, cols, rows, data))
            throw RecordDamaged("шаг повреждён");
        // Each step applies to the grid the ones before it have left: a Cells step after a Resize
        // is checked against the new size.
        switch (StepKind(kind)) {
        case StepKind::Cells:
            decodeCells(data, *cells, col, row, cols, rows);
            break;
        case StepKind::Clear:
            cells->clear();
            break;
        case StepKind::Resize:
            if (cols < 1 || rows < 1 || cols >= StringGrid::maxCount ||
                rows >= StringGrid::maxCount)
                throw RecordDamaged("шаг к невозможному порядку");
            cells->setSize(cols, rows);
            break;
        case StepKind::ZeroEmpties:
            cells->fillEmptyWithZero();
            break;
        default:
            throw RecordDamaged("шаг неизвестного вида");
        }
    }
    // The sums catch a row that was altered, this catches one that is gone. 3 chunks and 12 steps
    // must find 3000000012 stored.
    if (chunks * 1000000000 + steps != count) throw RecordDamaged("недостаёт шагов");
    return std::move(*cells);
}

} // namespace

std::vector<RecordOffer> findRecords(const std::string& folder)
{
    std::vector<RecordOffer> offers;
    // A folder that is missing or can't be opened gives an empty list, not an error.
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!dir) return offers;
    // Names are collected first and acted on once the folder is closed, as files are removed
    // below.
    std::vector<std::string> names;
    std::vector<std::string> locks;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() > std::strlen(recordSuffix) && name.ends_with(recordSuffix))
            names.emplace_back(folder + "/" + std::string(name));
        else if (name.size() > std::strlen(lockSuffix) && name.ends_with(lockSuffix))
            locks.emplace_back(folder + "/" + std::string(name));
    }
    ::closedir(dir);
    // What a kill in the middle of a removal left: a lock, and maybe a -wal
    // and -shm, without their record. Nobody holds them; they go.
    for (const std::string& lock : locks) {
        const std::string record =
            lock.substr(0, lock.size() - std::strlen(lockSuffix)) + recordSuffix;
        if (std::find(names.begin(), names.end(), record) != names.end()) continue;
        // A lock still held may belong to a program inside create, which takes the lock before it
        // makes the file; it is left alone.
        const int fd = takeLock(record);
        if (fd >= 0) removeFiles(record, fd);
    }
    for (std::string& name : names) {
        RecordOffer offer;
        // The offer keeps this lock while it lives, so a second program starting now does not
        // offer the same record.
        offer.lockFd_ = takeLock(name);
        if (offer.lockFd_ < 0) continue; // a running program's
        offer.path_ = std::move(name);
        bool nothingToLose = false;
        try {
            // Opened for writing even though it is only read here, since the WAL of a killed
            // program may have to be recovered first.
            Database db(offer.path_, SQLITE_OPEN_READWRITE);
            const Meta meta = readMeta(db);
            // What a program killed after an undo back to its file's state, or
            // after a change that is no change, left.
            nothingToLose = !meta.unsaved && !meta.editorEdits;
            offer.fileName_ = meta.fileName;
            offer.changedAtMs_ = meta.changed;
            offer.editorEdits_ = meta.editorEdits;
            if (meta.seen) offer.fileSince_ = sinceSeen(meta.seen->path, meta.seen->file);
            // The editor's base is looked at only when the editor held edits; otherwise recover
            // does not use it.
            for (int g = 0; g < (meta.editorEdits ? 2 : 1) && !nothingToLose; ++g) {
                const std::optional<Base> base = readBase(db, g);
                if (!base) throw RecordDamaged("нет основы");
                if (fileStillSame(*base)) continue;
                offer.stepsNeedChangedFile_ = true;
                // A base's file can differ from the one last seen, so its state is taken over when
                // the seen file is unchanged, and a Changed or Missing already found stays.
                if (offer.fileSince_ == FileSince::Unchanged)
                    offer.fileSince_ = sinceSeen(base->path, base->file);
            }
            if (offer.stepsNeedChangedFile_) offer.damage_ = RecordFileChanged().what();
        } catch (const std::exception& e) {
            // A record that can't be read is still offered, with the reason, rather than removed
            // without a word.
            offer.damage_ = e.what();
        }
        if (nothingToLose) {
            // The database was closed at the end of the try block, so its files can go.
            removeRecord(std::move(offer));
            continue;
        }
        offers.push_back(std::move(offer));
    }
    // The newest change comes first; records with equal times keep the order the folder gave them.
    std::stable_sort(offers.begin(), offers.end(), [](const RecordOffer& a, const RecordOffer& b) {
        return a.changedAtMs_ > b.changedAtMs_;
    });
    return offers;
}

// Rebuilds the grids without adding to the record. The offer keeps its lock and files whether this
// succeeds or throws, so the caller still has to adopt or remove it.
Recovered recover(const RecordOffer& offer, Progress* progress)
{
    // Spares reading a large file that findRecords already found changed; rebuild tests the file
    // again, as it may change later.
    if (offer.stepsNeedChangedFile_) throw RecordFileChanged();
    try {
        Database db(offer.path_, SQLITE_OPEN_READWRITE);
        const Meta meta = readMeta(db);
        const std::optional<Base> mainBase = readBase(db, 0);
        if (!mainBase) throw RecordDamaged("нет основы");
        Recovered out{rebuild(db, 0, *mainBase, meta.counts[0], progress), std::nullopt,
                      meta.fileName};
        if (meta.editorEdits) {
            const std::optional<Base> editorBase = readBase(db, 1);
            if (!editorBase) throw RecordDamaged("нет основы");
            out.editor = rebuild(db, 1, *editorBase, meta.counts[1], progress);
        }
        return out;
    } catch (const SqlError& e) {
        // SqlError is private to this file, so callers are given the type the header declares.
        throw RecordDamaged(e.what());
    }
}

void removeRecord(RecordOffer&& offer)
{
    // An empty path means the record was already adopted or removed.
    if (offer.path_.empty()) return;
    removeFiles(offer.path_, offer.lockFd_);
    // removeFiles has closed the descriptor, and the offer's destructor must not close it again.
    offer.lockFd_ = -1;
    offer.path_.clear();
}

} // namespace symmatrix::recovery
