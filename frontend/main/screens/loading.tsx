import { Wordmark } from "../components/wordmark";

export function LoadingScreen() {
  return (
    <div class="flex h-full flex-col items-center justify-center gap-4">
      <Wordmark width={100} alt="Quendrava" class="opacity-50" />
      <p class="text-[13px] text-muted">Loading...</p>
    </div>
  );
}
