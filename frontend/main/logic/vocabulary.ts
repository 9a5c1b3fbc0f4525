import type { DictionaryReply, TermMap } from "../cloud/api";

// The terms in force: effective_terms when the service sent them, else terms.
export function terms_for_vocabulary(reply: DictionaryReply | null): TermMap {
  return reply?.effective_terms ?? reply?.terms ?? {};
}

// "Vocabulary: A, B, c." from the distinct correct spellings, sorted by UTF-16
// code units (capitals before small letters), as the core's recogniser prompt.
export function vocabulary_text(terms: TermMap): string {
  const spellings = [...new Set(Object.values(terms))].sort();
  return `Vocabulary: ${spellings.join(", ")}.`;
}
