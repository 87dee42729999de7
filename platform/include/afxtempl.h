// The class library's collection templates: arrays, doubly linked lists and hash maps.
#pragma once

#include <afxwin.h>

#include <cstddef>
#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

// Stays an incomplete type: a POSITION is really a CList node or a CMap association cast to this
// pointer, so it can be passed around but not dereferenced by callers.
struct AfxPosition;
typedef AfxPosition* POSITION;
// Marks a map walk that has not begun. It differs from null, which means the walk is over.
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(-1))

// ---- arrays ---------------------------------------------------------------------------------------

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  CArray() = default;
  ~CArray() override { RemoveAll(); }

  INT_PTR GetSize() const { return size_; }
  INT_PTR GetCount() const { return size_; }
  BOOL IsEmpty() const { return size_ == 0; }
  INT_PTR GetUpperBound() const { return size_ - 1; }
  // Elements past the old size are value-initialised; nGrowBy (if not -1) is how many more are
  // allocated when the array grows.
  void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
    // A negative nGrowBy keeps the present step; 0 returns to the automatic step that grown()
    // computes.
    if (nGrowBy >= 0) grow_by_ = nGrowBy;
    if (nNewSize < 0) nNewSize = 0;
    if (nNewSize > capacity_) reserve(grown(nNewSize));
    for (INT_PTR i = size_; i < nNewSize; ++i) new (&data_[i]) TYPE();
    // Shrinking destroys the tail but keeps the storage; FreeExtra or RemoveAll gives it back.
    for (INT_PTR i = nNewSize; i < size_; ++i) data_[i].~TYPE();
    size_ = nNewSize;
  }
  void RemoveAll() {
    // The elements are destroyed before their storage is released. The growth step in grow_by_
    // survives.
    SetSize(0);
    ::operator delete(data_);
    data_ = nullptr;
    capacity_ = 0;
  }
  void FreeExtra() {
    if (capacity_ > size_) reserve(size_);
  }
  const TYPE& GetAt(INT_PTR i) const { return data_[check(i)]; }
  TYPE& GetAt(INT_PTR i) { return data_[check(i)]; }
  void SetAt(INT_PTR i, ARG_TYPE e) { data_[check(i)] = e; }
  TYPE& ElementAt(INT_PTR i) { return data_[check(i)]; }
  const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
  TYPE& operator[](INT_PTR i) { return GetAt(i); }
  // Null until the first growth and after RemoveAll. The pointer goes stale whenever the array
  // reallocates.
  const TYPE* GetData() const { return data_; }
  TYPE* GetData() { return data_; }
  void SetAtGrow(INT_PTR i, ARG_TYPE e) {
    if (i >= size_) SetSize(i + 1);
    data_[check(i)] = e;
  }
  INT_PTR Add(ARG_TYPE e) {
    TYPE copy(e);  // e may lie in the array
    SetSize(size_ + 1);
    data_[size_ - 1] = std::move(copy);
    return size_ - 1;
  }
  INT_PTR Append(const CArray& src) {
    const INT_PTR old = size_;
    for (INT_PTR i = 0; i < src.size_; ++i) Add(src.data_[i]);
    return old;
  }
  void Copy(const CArray& src) {
    if (&src == this) return;
    SetSize(src.size_);
    for (INT_PTR i = 0; i < size_; ++i) data_[i] = src.data_[i];
  }
  // An index past the end first grows the array, leaving value-initialised elements in the gap. A
  // negative index or a count below 1 is ignored.
  void InsertAt(INT_PTR nIndex, ARG_TYPE e, INT_PTR nCount = 1) {
    if (nIndex < 0 || nCount <= 0) return;
    TYPE copy(e);
    const INT_PTR old = size_;
    if (nIndex >= old) {
      SetSize(nIndex + nCount);
    } else {
      SetSize(old + nCount);
      // Runs from the top down so that no element is overwritten before it has moved. With 4
      // elements, InsertAt(1, e, 2) moves 3 to 5, 2 to 4 and 1 to 3, then fills 1 and 2.
      for (INT_PTR i = old - 1; i >= nIndex; --i) data_[i + nCount] = std::move(data_[i]);
    }
    for (INT_PTR i = nIndex; i < nIndex + nCount; ++i) data_[i] = copy;
  }
  void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) {
    // A range that does not lie wholly inside the array is ignored, unlike an index given to
    // GetAt, which throws. With 5 elements, RemoveAt(1, 2) moves 3 to 1 and 4 to 2 and leaves 3.
    if (nIndex < 0 || nCount <= 0 || nIndex + nCount > size_) return;
    for (INT_PTR i = nIndex; i + nCount < size_; ++i) data_[i] = std::move(data_[i + nCount]);
    SetSize(size_ - nCount);
  }

 private:
  INT_PTR check(INT_PTR i) const {
    if (i < 0 || i >= size_) throw std::out_of_range("CArray index");
    return i;
  }
  INT_PTR grown(INT_PTR want) const {
    // Without a set step, growth is an eighth of the size, held between 4 and 1024. At size and
    // capacity 100, adding one element gives a step of 12 and a capacity of 112.
    INT_PTR step = grow_by_ > 0 ? grow_by_ : std::max<INT_PTR>(4, std::min<INT_PTR>(1024, size_ / 8));
    return std::max(want, capacity_ + step);
  }
  // n must be at least size_, since each live element is moved over. The allocation is for at
  // least one element even when n is 0.
  void reserve(INT_PTR n) {
    TYPE* fresh = static_cast<TYPE*>(::operator new(sizeof(TYPE) * static_cast<size_t>(std::max<INT_PTR>(n, 1))));
    for (INT_PTR i = 0; i < size_; ++i) {
      new (&fresh[i]) TYPE(std::move(data_[i]));
      data_[i].~TYPE();
    }
    ::operator delete(data_);
    data_ = fresh;
    capacity_ = n;
  }
  // Slots from 0 to size_ - 1 hold constructed objects; those from size_ to capacity_ - 1 are raw
  // memory, which is why elements are built with placement new and destroyed by hand.
  TYPE* data_ = nullptr;
  INT_PTR size_ = 0;
  INT_PTR capacity_ = 0;
  INT_PTR grow_by_ = 0;
};

// ---- lists --------------------------------------------------------------------------------------

// Nodes are allocated nBlockSize at a time and kept for reuse until the list is empty.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
  struct Node {
    Node* next;
    Node* prev;
    // Constructed only while the node is in the list; a node on the free list uses just its next
    // link.
    TYPE data;
  };
  struct Block {
    Block* next;
  };

 public:
  explicit CList(INT_PTR nBlockSize = 10) : block_size_(nBlockSize > 0 ? nBlockSize : 10) {}
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return count_; }
  INT_PTR GetSize() const { return count_; }
  BOOL IsEmpty() const { return count_ == 0; }
  // The list must not be empty for GetHead, GetTail, RemoveHead and RemoveTail, as the end pointer
  // is dereferenced unchecked.
  TYPE& GetHead() { return head_->data; }
  const TYPE& GetHead() const { return head_->data; }
  TYPE& GetTail() { return tail_->data; }
  const TYPE& GetTail() const { return tail_->data; }
  POSITION GetHeadPosition() const { return pos(head_); }
  POSITION GetTailPosition() const { return pos(tail_); }
  // Returns the element at p and moves p on, so a loop runs while p is not null; p becomes null
  // after the tail.
  TYPE& GetNext(POSITION& p) {
    Node* n = node(p);
    p = pos(n->next);
    return n->data;
  }
  const TYPE& GetNext(POSITION& p) const {
    Node* n = node(p);
    p = pos(n->next);
    return n->data;
  }
  TYPE& GetPrev(POSITION& p) {
    Node* n = node(p);
    p = pos(n->prev);
    return n->data;
  }
  TYPE& GetAt(POSITION p) { return node(p)->data; }
  const TYPE& GetAt(POSITION p) const { return node(p)->data; }
  void SetAt(POSITION p, ARG_TYPE e) { node(p)->data = e; }

  POSITION AddHead(ARG_TYPE e) { return InsertBefore(pos(head_), e); }
  POSITION AddTail(ARG_TYPE e) { return InsertAfter(pos(tail_), e); }
  // A null p is meant for the empty list alone, which is how AddHead and AddTail pass it: the new
  // node then becomes both head and tail.
  POSITION InsertBefore(POSITION p, ARG_TYPE e) {
    Node* at = node(p);
    Node* n = make(e, at ? at->prev : nullptr, at);
    if (!at) {
      head_ = tail_ = n;
    } else {
      if (at->prev) at->prev->next = n; else head_ = n;
      at->prev = n;
    }
    return pos(n);
  }
  POSITION InsertAfter(POSITION p, ARG_TYPE e) {
    Node* at = node(p);
    Node* n = make(e, at, at ? at->next : nullptr);
    if (!at) {
      head_ = tail_ = n;
    } else {
      if (at->next) at->next->prev = n; else tail_ = n;
      at->next = n;
    }
    return pos(n);
  }
  TYPE RemoveHead() {
    TYPE v = std::move(head_->data);
    RemoveAt(pos(head_));
    return v;
  }
  TYPE RemoveTail() {
    TYPE v = std::move(tail_->data);
    RemoveAt(pos(tail_));
    return v;
  }
  void RemoveAt(POSITION p) {
    Node* n = node(p);
    if (n->prev) n->prev->next = n->next; else head_ = n->next;
    if (n->next) n->next->prev = n->prev; else tail_ = n->prev;
    n->data.~TYPE();
    n->next = free_;
    free_ = n;
    // Removing the last element releases the blocks too, so the free list does not outlive an
    // emptied list.
    if (--count_ == 0) RemoveAll();
  }
  void RemoveAll() {
    // Destructors run before the blocks are freed, because the nodes live inside them. free_ is
    // dropped for the same reason.
    for (Node* n = head_; n; n = n->next) n->data.~TYPE();
    head_ = tail_ = free_ = nullptr;
    count_ = 0;
    while (blocks_) {
      Block* b = blocks_;
      blocks_ = b->next;
      ::operator delete(b);
    }
  }
  // The search begins after startAfter, so passing the last result finds the next duplicate.
  POSITION Find(ARG_TYPE value, POSITION startAfter = nullptr) const {
    for (Node* n = startAfter ? node(startAfter)->next : head_; n; n = n->next) {
      if (n->data == value) return pos(n);
    }
    return nullptr;
  }
  POSITION FindIndex(INT_PTR nIndex) const {
    if (nIndex < 0 || nIndex >= count_) return nullptr;
    Node* n = head_;
    while (nIndex--) n = n->next;
    return pos(n);
  }

 private:
  static POSITION pos(Node* n) { return reinterpret_cast<POSITION>(n); }
  static Node* node(POSITION p) { return reinterpret_cast<Node*>(p); }
  Node* make(ARG_TYPE e, Node* prev, Node* next) {
    if (!free_) {
      // One block: its link, then block_size_ nodes.
      const size_t header = (sizeof(Block) + alignof(Node) - 1) / alignof(Node) * alignof(Node);
      // The header is the link's size rounded up to the node's alignment: 8 bytes of link with an
      // alignment of 16 give 16.
      auto* raw = static_cast<unsigned char*>(::operator new(header + sizeof(Node) * static_cast<size_t>(block_size_)));
      Block* b = reinterpret_cast<Block*>(raw);
      b->next = blocks_;
      blocks_ = b;
      Node* nodes = reinterpret_cast<Node*>(raw + header);
      // Threading the nodes from last to first makes the free list hand them out in address order.
      for (INT_PTR i = block_size_ - 1; i >= 0; --i) {
        nodes[i].next = free_;
        free_ = &nodes[i];
      }
    }
    Node* n = free_;
    // The free list must advance before n->next is overwritten below. Linking the neighbours to n
    // is left to the caller.
    free_ = n->next;
    n->prev = prev;
    n->next = next;
    new (&n->data) TYPE(e);
    ++count_;
    return n;
  }
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  Node* free_ = nullptr;
  Block* blocks_ = nullptr;
  INT_PTR count_ = 0;
  INT_PTR block_size_;
};

// ---- maps -----------------------------------------------------------------------------------------

template <class ARG_KEY>
inline UINT AFXAPI HashKey(ARG_KEY key) {
  // Works for keys that convert to an integer; other key types need their own specialisation. For
  // key 100, 6 ^ 0 ^ 100 is 98, which is bucket 13 of 17.
  const unsigned long long k = static_cast<unsigned long long>(key);
  return static_cast<UINT>((k >> 4) ^ (k >> 32) ^ k);
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
  struct Assoc {
    Assoc* next;
    // Kept so that GetNextAssoc can find the association's bucket without hashing the key again.
    UINT hash;
    KEY key;
    VALUE value;
  };

 public:
  explicit CMap(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
  ~CMap() override { RemoveAll(); }

  INT_PTR GetCount() const { return count_; }
  INT_PTR GetSize() const { return count_; }
  BOOL IsEmpty() const { return count_ == 0; }
  // Sets the number of buckets; only while the map is empty.
  void InitHashTable(UINT hashSize, BOOL = TRUE) {
    if (count_ == 0 && hashSize > 0) {
      // Frees a table left behind by removed keys, since its length would no longer match
      // table_size_. The new table is made at the first insertion.
      RemoveAll();
      table_size_ = hashSize;
    }
  }
  BOOL Lookup(ARG_KEY key, VALUE& rValue) const {
    const Assoc* a = find(key);
    if (!a) return FALSE;
    rValue = a->value;
    return TRUE;
  }
  // A missing key is inserted with a value-initialised value, so reading this way changes the map;
  // use Lookup to test for a key. The table never grows by itself, so large maps need
  // InitHashTable first.
  VALUE& operator[](ARG_KEY key) {
    if (Assoc* a = find(key)) return a->value;
    if (!table_) table_ = new Assoc*[table_size_]();
    const UINT h = HashKey<ARG_KEY>(key);
    Assoc* a = new Assoc{table_[h % table_size_], h, KEY(key), VALUE()};
    table_[h % table_size_] = a;
    ++count_;
    return a->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
  BOOL RemoveKey(ARG_KEY key) {
    if (!table_) return FALSE;
    const UINT h = HashKey<ARG_KEY>(key);
    // link points at whichever pointer leads to the association, so the first in a bucket and a
    // later one are unlinked alike.
    for (Assoc** link = &table_[h % table_size_]; *link; link = &(*link)->next) {
      if ((*link)->key == key) {
        Assoc* dead = *link;
        *link = dead->next;
        delete dead;
        --count_;
        return TRUE;
      }
    }
    return FALSE;
  }
  void RemoveAll() {
    if (table_) {
      for (UINT i = 0; i < table_size_; ++i) {
        for (Assoc* a = table_[i]; a;) {
          Assoc* next = a->next;
          delete a;
          a = next;
        }
      }
      delete[] table_;
      table_ = nullptr;
    }
    count_ = 0;
  }
  POSITION GetStartPosition() const { return count_ ? BEFORE_START_POSITION : nullptr; }
  // rPos must not be null. The next position is worked out before returning, so the caller may
  // remove the key just returned and continue.
  void GetNextAssoc(POSITION& rPos, KEY& rKey, VALUE& rValue) const {
    const Assoc* a = reinterpret_cast<const Assoc*>(rPos);
    UINT bucket = 0;
    if (rPos == BEFORE_START_POSITION) {
      a = nullptr;
      while (!a && bucket < table_size_) a = table_[bucket++];
    }
    rKey = a->key;
    rValue = a->value;
    const Assoc* next = a->next;
    // When the chain ends, the search goes on in the buckets after this one: from hash 98 in 17
    // buckets it resumes at bucket 14.
    for (bucket = a->hash % table_size_ + 1; !next && bucket < table_size_; ++bucket) next = table_[bucket];
    rPos = reinterpret_cast<POSITION>(const_cast<Assoc*>(next));
  }

 private:
  Assoc* find(ARG_KEY key) const {
    if (!table_) return nullptr;
    for (Assoc* a = table_[HashKey<ARG_KEY>(key) % table_size_]; a; a = a->next) {
      if (a->key == key) return a;
    }
    return nullptr;
  }
  Assoc** table_ = nullptr;
  UINT table_size_ = 17;
  INT_PTR count_ = 0;
};
