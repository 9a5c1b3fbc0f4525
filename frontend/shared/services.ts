// The shell's built-in services that the main page uses.
import { service } from "./bridge";

export interface UpdateOffer {
  version: string;
  notes?: string | null;
  date?: string | null;
}

export const autostart = {
  is_enabled: () => service<boolean>("autostart", "is_enabled"),
  enable: () => service<null>("autostart", "enable"),
  disable: () => service<null>("autostart", "disable"),
};

export const updater = {
  check: () => service<UpdateOffer | null>("updater", "check"),
  download_and_install: () => service<null>("updater", "download_and_install"),
};

export const process_control = {
  restart: () => service<never>("process", "restart"),
};
