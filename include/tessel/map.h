/// @file
/// The hash map.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include <tessel/lock.h>
#include <tessel/string.h>

/// The number of buckets for `count` entries: the first prime above a power of two that is not
/// below it, from 17 to 67108879.
TESSEL_API int CalcHashTableSize(int count);

/// Hashes with `h = h * 31 + c`, taking each byte as signed.
TESSEL_API unsigned int HashKey(const CCA_String& key);
/// Hashes with `h = h * 31 + c`.
TESSEL_API unsigned int HashKey(const CCA_WString& key);
/// A number is its own hash.
inline unsigned int HashKey(unsigned int key) {
    return key;
}

/// One block in a chain of blocks of map nodes. The nodes follow it directly.
struct TESSEL_API CCA_Plex {
    /// The next older block, or null.
    CCA_Plex* next;

    /// Allocates a block for `count` nodes of `size` bytes and links it in front of `head`.
    /// @return The block; null when memory runs out, and the chain is unchanged.
    static CCA_Plex* Create(CCA_Plex*& head, unsigned int count, unsigned int size);
    /// Frees this block and every block after it.
    void FreeDataChain();
    /// The first node.
    void* GetData() { return this + 1; }
};

/// A hash map whose order of iteration depends only on the sequence of calls made on it.
///
/// Values that are pointers are not owned. Only RemoveAll() takes the map's lock: a map that one
/// thread changes must not be used by another.
/// @tparam Key CCA_String, CCA_WString or `unsigned int`; compared exactly.
/// @tparam Value A pointer, a number or a string.
template <class Key, class Value>
class CCA_MapTemplate : public CCA_Object {
public:
    /// One entry. It stays at its address until it is removed.
    struct Assoc {
        Assoc* next = nullptr;  ///< The map's own link.
        unsigned int hash = 0;  ///< The hash of the key.
        bool inUse = false;     ///< False while the node waits for reuse.
        Key key{};              ///< The key.
        Value value{};          ///< The value.
    };

    /// An empty map that allocates its nodes `blockSize` at a time.
    explicit CCA_MapTemplate(int blockSize = kDefaultBlockSize)
        : m_blockSize(std::max(blockSize, 1)) {}
    /// A copy of `source`, as by assignment.
    CCA_MapTemplate(const CCA_MapTemplate& source) : CCA_Object() { *this = source; }
    ~CCA_MapTemplate() { RemoveAll(); }

    /// Copies the entries of `source` in their order. The map is left empty when memory runs out.
    CCA_MapTemplate& operator=(const CCA_MapTemplate& source) {
        if (&source == this)
            return *this;
        RemoveAll();
        m_tableSize = source.m_tableSize;
        m_blockSize = source.m_blockSize;
        if (source.m_count > 0 && !(Rehash(m_tableSize) && CopyBuckets(source)))
            RemoveAll();
        return *this;
    }

    /// Sizes the table for `size` entries, now or at the first insertion. Meant for an empty map.
    void InitHashTable(int size, int allocNow = 1) {
        const int tableSize = CalcHashTableSize(size);
        if (m_count == 0) {
            FreeTable();
            m_tableSize = tableSize;
        }
        if (allocNow || m_count > 0)
            Rehash(tableSize);
    }

    /// The number of entries.
    int GetCount() const { return m_count; }

    /// The value of `key`; zero, null or empty when it is absent.
    Value Lookup(const Key& key) const {
        unsigned int hash = 0;
        const Assoc* node = GetAssocAt(key, hash);
        return node ? node->value : Value{};
    }

    /// The entry of `key`, or null. `hash` receives the key's hash either way.
    Assoc* GetAssocAt(const Key& key, unsigned int& hash) const {
        hash = HashKey(key);
        return m_table ? *FindLink(key, hash) : nullptr;
    }

    /// The value of `key`, which is inserted with a zero or empty value when it is absent.
    /// @return Null when memory runs out; the map is then unchanged.
    Value* Insert(const Key& key) {
        unsigned int hash = 0;
        if (Assoc* found = GetAssocAt(key, hash))
            return &found->value;
        Assoc* node = NewAssoc();
        if (!node)
            return nullptr;
        node->hash = hash;
        node->key = key;
        Link(node);
        return &node->value;
    }

    /// Like Insert(), but when memory runs out the result is a dummy that belongs to no entry.
    Value& operator[](const Key& key) {
        Value* value = Insert(key);
        return value ? *value : (m_dummy = Value{});
    }

    /// Removes the entry of `key`.
    /// @return 0 when there is none.
    int RemoveKey(const Key& key) {
        if (!m_table)
            return 0;
        Assoc** link = FindLink(key, HashKey(key));
        Assoc* node = *link;
        if (!node)
            return 0;
        *link = node->next;
        *node = Assoc{};
        PushFree(node);
        if (--m_count == 0)
            RemoveAll();
        return 1;
    }

    /// Removes every entry and frees all storage. The next table has the size that this one had.
    void RemoveAll() {
        CCA_MutexLock lock(&m_lock);
        for (CCA_Plex* block = m_blocks; block; block = block->next) {
            for (int i = 0; i < m_blockSize; ++i)
                NodesOf(block)[i].~Assoc();
        }
        if (m_blocks)
            m_blocks->FreeDataChain();
        FreeTable();
        m_blocks = nullptr;
        m_freeList = nullptr;
        m_count = 0;
    }

    /// The first entry of a walk over the buckets from 0 up, each from its newest entry; null for
    /// an empty map.
    Assoc* GetFirstAssoc() const { return FirstFrom(0); }
    /// The entry that follows `node` in that walk; null after the last.
    Assoc* GetNextAssoc(const Assoc* node) const {
        return node->next ? node->next : FirstFrom(BucketOf(node->hash) + 1);
    }

private:
    static constexpr int kDefaultBlockSize = 10;
    static constexpr int kInitialTableSize = 17;

    static Assoc* NodesOf(CCA_Plex* block) { return static_cast<Assoc*>(block->GetData()); }

    int BucketOf(unsigned int hash) const {
        return static_cast<int>(hash % static_cast<unsigned int>(m_tableSize));
    }

    Assoc* FirstFrom(int bucket) const {
        for (; m_table && bucket < m_tableSize; ++bucket) {
            if (m_table[bucket])
                return m_table[bucket];
        }
        return nullptr;
    }

    // The link that points at the key's node, or the null link at the end of its chain.
    Assoc** FindLink(const Key& key, unsigned int hash) const {
        Assoc** link = &m_table[BucketOf(hash)];
        while (*link && !((*link)->hash == hash && SameKey((*link)->key, key)))
            link = &(*link)->next;
        return link;
    }

    // Equal texts are equal keys, which is nearly always why a stored hash matched, and which is
    // cheaper to confirm than an ordered comparison. Anything else is left to the comparison,
    // which stops at the first zero unit.
    static bool SameKey(const Key& stored, const Key& key) {
        if constexpr (std::is_same_v<Key, CCA_String> || std::is_same_v<Key, CCA_WString>) {
            const int length = key.GetLength();
            if (stored.GetLength() == length &&
                std::memcmp(stored, key, sizeof key[0] * static_cast<std::size_t>(length)) == 0)
                return true;
        }
        return stored == key;
    }

    void Link(Assoc* node) {
        Assoc*& head = m_table[BucketOf(node->hash)];
        node->next = head;
        head = node;
    }

    void LinkBlock(CCA_Plex* block) {
        for (int i = 0; i < m_blockSize; ++i) {
            if (NodesOf(block)[i].inUse)
                Link(NodesOf(block) + i);
        }
    }

    void PushFree(Assoc* node) {
        node->next = m_freeList;
        m_freeList = node;
    }

    void FreeTable() {
        if (m_table)
            CA_FreeMemory(m_table);
        m_table = nullptr;
    }

    bool Rehash(int tableSize) {
        const auto bytes =
            static_cast<unsigned int>(static_cast<std::size_t>(tableSize) * sizeof(void*));
        auto* table = static_cast<Assoc**>(CA_AllocMemory(bytes));
        if (!table)
            return false;
        FreeTable();
        std::fill_n(table, tableSize, nullptr);
        m_table = table;
        m_tableSize = tableSize;
        if (m_blocks) {
            // The newest block goes last. Callers see this order when they walk a ZIP folder.
            for (CCA_Plex* block = m_blocks->next; block; block = block->next)
                LinkBlock(block);
            LinkBlock(m_blocks);
        }
        return true;
    }

    bool ReserveNode() {
        if (m_freeList)
            return true;
        CCA_Plex* block =
            CCA_Plex::Create(m_blocks, static_cast<unsigned int>(m_blockSize), sizeof(Assoc));
        if (!block)
            return false;
        for (int i = m_blockSize - 1; i >= 0; --i)
            PushFree(::new (static_cast<void*>(NodesOf(block) + i)) Assoc);
        return true;
    }

    Assoc* TakeNode() {
        if (!ReserveNode())
            return nullptr;
        Assoc* node = m_freeList;
        m_freeList = node->next;
        node->next = nullptr;
        node->inUse = true;
        ++m_count;
        return node;
    }

    Assoc* NewAssoc() {
        if (!m_table && !Rehash(m_tableSize))
            return nullptr;
        if (m_count >= m_tableSize) {
            // A table that cannot grow goes on at its old size.
            const int tableSize = CalcHashTableSize(m_count + m_count / 2);
            if (tableSize > m_tableSize)
                Rehash(tableSize);
        }
        return TakeNode();
    }

    bool CopyBuckets(const CCA_MapTemplate& source) {
        for (int bucket = 0; bucket < m_tableSize; ++bucket) {
            Assoc** tail = &m_table[bucket];
            for (const Assoc* from = source.m_table[bucket]; from; from = from->next) {
                Assoc* node = TakeNode();
                if (!node)
                    return false;
                *node = Assoc{nullptr, from->hash, true, from->key, from->value};
                *tail = node;
                tail = &node->next;
            }
        }
        return true;
    }

    CCA_MutexObject m_lock;
    Assoc** m_table = nullptr;
    Assoc* m_freeList = nullptr;
    CCA_Plex* m_blocks = nullptr;
    int m_tableSize = kInitialTableSize;
    int m_count = 0;
    int m_blockSize = kDefaultBlockSize;
    Value m_dummy{};
};
