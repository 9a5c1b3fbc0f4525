import { doc, getDoc, getDocFromServer, getFirestore, serverTimestamp, setDoc } from "firebase/firestore";
import { firebase_app } from "./identity";
import type { ProfileDocuments } from "./profile-documents";

const COLLECTION = "users";

export async function open_firestore_documents(): Promise<ProfileDocuments> {
  const db = getFirestore(await firebase_app());
  const user_doc = (uid: string) => doc(db, COLLECTION, uid);
  return {
    async read_from_server(uid) {
      const snapshot = await getDocFromServer(user_doc(uid));
      return snapshot.exists() ? snapshot.data() : null;
    },
    async read_allowing_cache(uid) {
      const snapshot = await getDoc(user_doc(uid));
      return snapshot.exists() ? snapshot.data() : null;
    },
    write: (uid, data) => setDoc(user_doc(uid), data),
    merge_write: (uid, fields) => setDoc(user_doc(uid), fields, { merge: true }),
    server_timestamp: () => serverTimestamp(),
  };
}
