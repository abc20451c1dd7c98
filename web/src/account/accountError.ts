/** Every text a player can see from an account or device action, by code. */
export const AccountErrorMessages = {
  NATIVE_REQUIRED: "Доверенный вход доступен в Windows Launcher, а не в браузере.",
  INVALID_DEVICE: "Доверие устройству отозвано или истекло. Войдите заново и подтвердите устройство.",
  DEVICE_EXPIRED: "Запрос устройства истёк. Выполните вход заново, чтобы получить новый QR.",
  DEVICE_LIMIT: "Слишком много устройств. Отзовите ненужные в Telegram: Аккаунт → Устройства.",
  NOT_CONFIGURED: "В этой сборке лаунчера не настроено подключение к серверу. Обновите лаунчер.",
  INVALID_ENDPOINT: "Обновите лаунчер и попробуйте войти снова.",
  NETWORK_ERROR: "Нет связи с сервером. Проверьте подключение и повторите попытку.",
  CREDENTIAL_STORAGE_UNAVAILABLE:
    "Системное хранилище паролей недоступно. Разблокируйте или включите его и повторите попытку.",
  INVALID_RESPONSE: "Не удалось получить ответ. Повторите попытку позже.",
  INVALID_USERNAME: "Логин: 3–32 символа, первая — латинская буква, далее буквы, цифры или _.",
  INVALID_PASSWORD: "Введите не меньше 12 символов. Если пароль уже длинный, попробуйте укоротить его.",
  INVALID_PASSWORD_RESET: "Код неверен или запрос уже использован либо истёк. Проверьте код или запросите новый.",
  INVALID_ALPHA_KEY: "Альфа-ключ недействителен или недоступен. Проверьте ключ или обратитесь к организатору альфы.",
  INVALID_LOGIN: "Неверный логин/пароль или аккаунт ещё не подтверждён в Telegram.",
  USERNAME_UNAVAILABLE: "Этот логин уже занят.",
  TELEGRAM_ALREADY_LINKED: "Этот Telegram уже связан с другим аккаунтом.",
  IDENTITY_CONFLICT: "Логин или Telegram уже связан с другим аккаунтом.",
  INVALID_VERIFICATION: "Подтверждение недействительно или уже использовано.",
  REGISTRATION_NOT_FOUND: "Регистрация не найдена или ключ проверки недействителен.",
  REGISTRATION_EXPIRED: "Срок подтверждения истёк. Получите новый QR/код в этом окне. Альфа-ключ повторно не нужен.",
  REGISTRATION_UNAVAILABLE: "Эту регистрацию больше нельзя подтвердить.",
  VERIFICATION_NOT_CONFIGURED: "Подтверждение Telegram временно недоступно на сервере.",
  RATE_LIMITED: "Слишком много запросов. Подождите и повторите попытку.",
  BACKEND_ERROR: "Сервис аккаунтов временно недоступен. Повторите попытку позже.",
} as const;

export type AccountErrorCode = keyof typeof AccountErrorMessages;

export function isAccountErrorCode(value: unknown): value is AccountErrorCode {
  return typeof value === "string" && Object.hasOwn(AccountErrorMessages, value);
}

export class AccountError extends Error {
  readonly code: string;
  readonly status: number;

  constructor(code: string, status = 0) {
    super(isAccountErrorCode(code) ? AccountErrorMessages[code] : AccountErrorMessages.BACKEND_ERROR);
    this.name = "AccountError";
    this.code = code;
    this.status = status;
  }
}

/** The text to show for any failure of an account or device action. */
export function accountErrorMessage(error: unknown): string {
  return error instanceof AccountError ? error.message : AccountErrorMessages.NETWORK_ERROR;
}

/** A cancelled operation ends with this, never with an AccountError; callers show nothing. */
export function cancellation(signal?: AbortSignal): unknown {
  return signal?.reason ?? new DOMException("The operation was cancelled.", "AbortError");
}

export function isCancellation(error: unknown): boolean {
  // Compared by name: the signal's reason may come from another realm's DOMException.
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";
}

export function throwIfCancelled(signal?: AbortSignal): void {
  if (signal?.aborted) throw cancellation(signal);
}
