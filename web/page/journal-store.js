// The page's journal of changes, kept in this browser's storage for the
// site (IndexedDB, one record per entry, under its id): the module writes
// each entry through its journal and hands it here; at start-up every
// record goes back to the module. The simulated adapter's journal stays in
// the module's memory. When the browser refuses its storage (private mode,
// a full disk, a refused open), the entries stay in memory and the module
// says so once; the change itself goes on.

const DATABASE = 'quorvel-journal';
const ENTRIES = 'entries';

function describe(error) {
  return error ? `${error.name}: ${error.message}` : 'no reason given';
}

function request(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function openDatabase() {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(DATABASE, 1);
    req.onupgradeneeded = () => req.result.createObjectStore(ENTRIES);
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
    req.onblocked = () => reject(new DOMException('another tab holds an older journal open', 'InvalidStateError'));
  });
}

// Every record as [key, entry text].
async function readAll(db) {
  const store = db.transaction(ENTRIES, 'readonly').objectStore(ENTRIES);
  const [keys, values] = await Promise.all([request(store.getAllKeys()), request(store.getAll())]);
  return keys.map((key, i) => [String(key), values[i]]);
}

function put(db, id, document) {
  return new Promise((resolve) => {
    let tx;
    try {
      tx = db.transaction(ENTRIES, 'readwrite');
      tx.objectStore(ENTRIES).put(document, id);
    } catch (error) {
      resolve(`this browser's storage did not keep it (${describe(error)})`);
      return;
    }
    tx.oncomplete = () => resolve('');
    // A full storage aborts the transaction with QuotaExceededError.
    tx.onabort = () => resolve(`this browser's storage did not keep it (${describe(tx.error)})`);
  });
}

// The journal's store. persistent: kept in IndexedDB (else in memory only).
// Resolves to { keep(id, document) }, which resolves to '' once the entry is
// kept, or why it was not.
export async function startJournal({ core, persistent }) {
  if (!persistent) return { keep: async () => '' };
  let db = null;
  let refusal = '';
  try {
    db = await openDatabase();
    const records = await readAll(db);
    for (const [key, document] of records) {
      core.withString(key, (k) => core.withString(typeof document === 'string' ? document : '',
        (d) => core.module._q_journal_load(k, d)));
    }
  } catch (error) {
    refusal = `this browser refused its storage for this site (${describe(error)})`;
    db = null;
  }
  // Asked, not required: without it the browser may clear the site's
  // storage when the disk runs low.
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
  core.module._q_journal_store();
  return { keep: (id, document) => (db ? put(db, id, document) : Promise.resolve(refusal)) };
}
